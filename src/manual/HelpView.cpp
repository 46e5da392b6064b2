#include "manual/HelpView.h"

#include "ui/BilingualLabel.h"

#include <QVBoxLayout>

namespace halvora::manual {

HelpView::HelpView(const QColor& brand, QWidget* parent) : QWidget(parent), m_brand(brand)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(ui::BilingualLabel::heading(QStringLiteral("Halvora – Manual"), QStringLiteral("Halvora – Handbuch"), this));
    column->addStretch(1);
}

}  // namespace halvora::manual
