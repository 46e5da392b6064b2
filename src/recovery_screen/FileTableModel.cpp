/*
 * Feeds a Qt table with the files that pass the view model's filter. It holds only positions into
 * files(), taken from shownRows() at construction and again on each fileRowsChanged, and reads a
 * cell's content from files() when a view asks for it. The positions therefore fit only the
 * listing they were taken from, so a change of that listing has to be followed by the signal
 * before rows are read again.
 */
#include "recovery_screen/FileTableModel.h"

#include "recovery_screen/RecoveryViewModel.h"
#include "ui/ByteCountFormat.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QIcon>

namespace halvora::recovery_screen {

FileTableModel::FileTableModel(RecoveryViewModel* vm, QObject* parent) : QAbstractTableModel(parent), m_vm(vm)
{
    m_rows = vm->shownRows();
    connect(vm, &RecoveryViewModel::fileRowsChanged, this, &FileTableModel::takeRows);
}

void FileTableModel::takeRows()
{
    // The swap happens between the two reset calls, so views drop indexes that would otherwise
    // point at rows now standing for other files.
    beginResetModel();
    m_rows = m_vm->shownRows();
    endResetModel();
}

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

std::int64_t FileTableModel::idAt(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return -1;
    // Rows are positions, not ids: with m_rows {2, 5}, row 1 gives the id of files()[5].
    return m_vm->files()[m_rows[static_cast<std::size_t>(row)]].id;
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size()))
        return {};
    const auto& file = m_vm->files()[m_rows[static_cast<std::size_t>(index.row())]];
    // Roles not handled here fall through, so a file with a note still shows its name.
    if (index.column() == Name && !file.note.empty()) {
        if (role == Qt::DecorationRole)
            return QIcon(ui::symbolPixmap("exclamationmark.triangle.fill", ui::orangeColor(), 14));
        if (role == Qt::ToolTipRole)
            return QString::fromStdString(file.note);
    }
    if (role == Qt::ToolTipRole && index.column() == Folder && !file.path.empty())
        return QString::fromStdString(file.path);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Name:
        return QString::fromStdString(file.name);
    case Folder:
        return QString::fromStdString(file.path);
    case Size:
        // A negative size is raised to 0 first; cast directly, -1 would become
        // 18446744073709551615 bytes.
        return ui::formatByteCount(static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0)), ui::isGerman());
    case Modified:
        return QString::fromStdString(file.modified);
    case Status:
        return file.deleted ? ui::wording("deleted", "gelöscht") : ui::wording("present", "vorhanden");
    default:
        return {};
    }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Name:
        return QStringLiteral("Name");
    case Folder:
        return ui::wording("Folder", "Ordner");
    case Size:
        return ui::wording("Size", "Größe");
    case Modified:
        return ui::wording("Modified", "Geändert");
    case Status:
        return QStringLiteral("Status");
    default:
        return {};
    }
}

void FileTableModel::relabel()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // With no rows the last index would be built from row -1, so only the heads are announced.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, ColumnCount - 1));
}

}  // namespace halvora::recovery_screen
