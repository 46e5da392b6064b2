/*
 * Presents the view model's partition list to a Qt table, reading cell values straight from that
 * list and keeping just the row count and export state itself. The view learns of changes through
 * refresh() and relabel(), so refresh() must follow a change of the list or export state, and
 * relabel() a change of language. The action column has no display text and answers two link roles
 * instead.
 */
#include "recovery_screen/PartitionTableModel.h"

#include "recovery_screen/LinkDelegate.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "ui/ByteCountFormat.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

namespace halvora::recovery_screen {

PartitionTableModel::PartitionTableModel(RecoveryViewModel* vm, QObject* parent) : QAbstractTableModel(parent), m_vm(vm)
{
    refresh();
}

int PartitionTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets zero.
    return parent.isValid() ? 0 : m_rows;
}

int PartitionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PartitionTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const auto& part = m_vm->parts()[static_cast<std::size_t>(index.row())];
    if (index.column() == Action) {
        // The order here and in the flags below follows the Link enum: position 0 is ViewFiles,
        // position 1 SaveAsImage.
        if (role == kLinksRole)
            return QStringList{ui::wording("View files", "Dateien ansehen"),
                               ui::wording("Save as image", "Als Abbild sichern")};
        if (role == kLinksEnabledRole)
            return QVariantList{true, !m_exporting};
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Start:
        return QString::number(part.offset);
    case Size:
        // A negative size is raised to 0, since the unsigned cast would turn -1 into about 18
        // exabytes. An unknown size shows "?".
        return part.size ? ui::formatByteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(*part.size, 0)),
                                               ui::isGerman())
                         : QStringLiteral("?");
    case FileSystem:
        return QString::fromStdString(part.fs);
    case Name:
        return QString::fromStdString(part.label);
    case Source:
        return QString::fromStdString(part.source);
    default:
        return {};
    }
}

QVariant PartitionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Start:
        return ui::wording("Start (byte)", "Beginn (Byte)");
    case Size:
        return ui::wording("Size", "Größe");
    case FileSystem:
        return ui::wording("File system / type", "Dateisystem / Typ");
    case Name:
        return QStringLiteral("Name");
    case Source:
        return ui::wording("Source", "Quelle");
    case Action:
        return ui::wording("Action", "Aktion");
    default:
        return {};
    }
}

void PartitionTableModel::refresh()
{
    const int rows = static_cast<int>(m_vm->parts().size());
    // A changed count needs a full reset, and both cached values change inside it, so the view
    // reads them together.
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        m_exporting = m_vm->exporting();
        endResetModel();
        return;
    }
    // A search gives a handful of rows: take them all anew.
    m_exporting = m_vm->exporting();
    // With no rows, m_rows - 1 would give an invalid index.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

// Texts are looked up whenever the view asks for them, so telling it to ask again is enough.
void PartitionTableModel::relabel()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

}  // namespace halvora::recovery_screen
