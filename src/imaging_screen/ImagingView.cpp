#include "imaging_screen/ImagingView.h"

#include "app/BilingualLabel.h"

#include <QVBoxLayout>

namespace halvora::imaging_screen {

ImagingView::ImagingView(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(app::BilingualLabel::heading(QStringLiteral("Create image"), QStringLiteral("Abbild erstellen"), this));
    column->addStretch(1);
}

}  // namespace halvora::imaging_screen
