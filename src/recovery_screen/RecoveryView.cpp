#include "recovery_screen/RecoveryView.h"

#include "recovery_screen/RecoveryViewModel.h"
#include "ui/BilingualLabel.h"

#include <QVBoxLayout>

namespace halvora::recovery_screen {

RecoveryView::RecoveryView(const QColor& brand, QWidget* parent)
    : QWidget(parent), m_vm(new RecoveryViewModel(this)), m_brand(brand)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(ui::BilingualLabel::heading(QStringLiteral("Recovery"), QStringLiteral("Wiederherstellen"), this));
    column->addStretch(1);
}

}  // namespace halvora::recovery_screen
