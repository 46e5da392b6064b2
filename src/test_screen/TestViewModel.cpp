#include "test_screen/TestViewModel.h"

namespace halvora::test_screen {

TestViewModel::TestViewModel(QObject* parent) : QObject(parent) {}

}  // namespace halvora::test_screen
