#pragma once

#include <QAbstractTableModel>

namespace halvora::recovery_screen {

class RecoveryViewModel;

// The partitions of the last search as table rows. The last column holds
// the links "View files" and "Save as image"; the second is off while an
// export runs.
class PartitionTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Start, Size, FileSystem, Name, Source, Action, ColumnCount };
    enum Link { ViewFiles, SaveAsImage };

    explicit PartitionTableModel(RecoveryViewModel* vm, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Takes the model's partitions and export state anew.
    void refresh();
    void relabel();

private:
    RecoveryViewModel* m_vm;
    int m_rows = 0;
    bool m_exporting = false;
};

}  // namespace halvora::recovery_screen
