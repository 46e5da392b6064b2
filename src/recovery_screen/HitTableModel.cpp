/*
 * Shows the view model's finds as table rows while carving adds to them. The model keeps its own
 * row count, m_rows, and moves it only inside Qt's insert or reset brackets, so views never see a
 * count they were not told about. Cell contents are read from hits() on demand. The file column
 * has no display text; it offers link texts under kLinksRole, which LinkDelegate paints.
 */
#include "recovery_screen/HitTableModel.h"

#include "recovery_screen/LinkDelegate.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "ui/ByteCountFormat.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

namespace halvora::recovery_screen {

HitTableModel::HitTableModel(RecoveryViewModel* vm, QObject* parent)
    : QAbstractTableModel(parent),
      m_vm(vm),
      m_rows(static_cast<int>(vm->hits().size()))
{
    connect(vm, &RecoveryViewModel::hitsReset, this, [this] {
        beginResetModel();
        m_rows = static_cast<int>(m_vm->hits().size());
        endResetModel();
    });
    connect(vm, &RecoveryViewModel::hitsAppended, this, [this](int first, int count) {
        // An append is taken as an insert only if it starts exactly where the known rows end. With
        // m_rows at 100, first 100 and count 5 insert rows 100 to 104 and m_rows becomes 105. With
        // first 90 the counts have drifted apart, and a reset takes the full size again.
        if (first != m_rows || count < 1) {
            beginResetModel();
            m_rows = static_cast<int>(m_vm->hits().size());
            endResetModel();
            return;
        }
        beginInsertRows({}, first, first + count - 1);
        m_rows = first + count;
        endInsertRows();
    });
}

int HitTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int HitTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HitTableModel::data(const QModelIndex& index, int role) const
{
    // The bound is m_rows, not hits().size(), so finds that are not yet announced stay out of
    // reach.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const auto& hit = m_vm->hits()[static_cast<std::size_t>(index.row())];
    if (index.column() == File && role == kLinksRole)
        return QStringList{ui::wording("Show in file manager", "Im Dateimanager zeigen")};
    if (role == Qt::ToolTipRole && index.column() == File)
        return QString::fromStdString(hit.url.string());
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Number:
        return QString::number(hit.id);
    case Type:
        return QString::fromStdString(hit.ext).toUpper();
    case Size:
        return ui::formatByteCount(static_cast<std::uint64_t>(hit.size), ui::isGerman());
    case Position:
        // The offset is shown in hexadecimal: 4096 becomes 0x1000.
        return QStringLiteral("0x") + QString::number(hit.offset, 16);
    default:
        return {};
    }
}

QVariant HitTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Number:
        return QStringLiteral("#");
    case Type:
        return ui::wording("Type", "Typ");
    case Size:
        return ui::wording("Size", "Größe");
    case Position:
        return ui::wording("Position", "Fundstelle");
    case File:
        return ui::wording("File", "Datei");
    default:
        return {};
    }
}

void HitTableModel::relabel()
{
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Without rows there is no last cell to name, so only the heads are announced.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, ColumnCount - 1));
}

}  // namespace halvora::recovery_screen
