#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

namespace halvora::recovery_screen {

class RecoveryViewModel;

// The listed files the filter lets through, as table rows. A file with a
// note shows the warning symbol in its name cell, with the note as tooltip.
class FileTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Folder, Size, Modified, Status, ColumnCount };

    explicit FileTableModel(RecoveryViewModel* vm, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The file id (the selection key) of a row; -1 past the end.
    std::int64_t idAt(int row) const;
    void relabel();

private:
    void takeRows();

    RecoveryViewModel* m_vm;
    std::vector<std::size_t> m_rows;
};

}  // namespace halvora::recovery_screen
