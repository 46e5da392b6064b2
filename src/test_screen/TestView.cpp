#include "test_screen/TestView.h"

#include "test_screen/TestViewModel.h"
#include "ui/BilingualLabel.h"

#include <QVBoxLayout>

namespace halvora::test_screen {

TestView::TestView(const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
    : QWidget(parent), m_vm(new TestViewModel(this)), m_brand(brand), m_tileColumns(tileColumns)
{
    auto* column = new QVBoxLayout(this);
    column->addWidget(ui::BilingualLabel::heading(QStringLiteral("Test: SMART and benchmark"),
                                                   QStringLiteral("Test: SMART und Benchmark"), this));
    column->addStretch(1);
}

}  // namespace halvora::test_screen
