#include "recovery_screen/RecoveryView.h"

#include "app/BilingualLabel.h"
#include "recovery_screen/RecoveryViewModel.h"

#include <QVBoxLayout>

namespace halvora::recovery_screen {

RecoveryView::RecoveryView(const QColor& brand, QWidget* parent)
    : QWidget(parent), m_vm(new RecoveryViewModel(this)), m_brand(brand)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(app::BilingualLabel::heading(QStringLiteral("Recovery"), QStringLiteral("Wiederherstellen"), this));
    column->addStretch(1);
}

}  // namespace halvora::recovery_screen
