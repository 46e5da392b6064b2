#include "test_screen/BenchPage.h"

#include "test_screen/TestView.h"

namespace halvora::test_screen {

BenchPage::BenchPage(TestViewModel* vm, const QColor& brand, const TileColumns&, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_brand(brand)
{
}

}  // namespace halvora::test_screen
