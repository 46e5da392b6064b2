#pragma once

#include <QAbstractTableModel>

namespace halvora::recovery_screen {

class RecoveryViewModel;

// The finds of carving as table rows, in the order found. New finds arrive
// as inserted rows, never as a reset, so a table of hundreds of thousands
// of finds stays where the user scrolled it.
class HitTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Number, Type, Size, Position, File, ColumnCount };

    explicit HitTableModel(RecoveryViewModel* vm, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Words the heads and cells anew in the language of this moment.
    void relabel();

private:
    RecoveryViewModel* m_vm;
    int m_rows = 0;
};

}  // namespace halvora::recovery_screen
