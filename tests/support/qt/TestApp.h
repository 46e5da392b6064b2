#pragma once

#include <QApplication>

namespace halvora::test {

// The QApplication of this test program (made by the global test
// environment, with the settings kept in a private folder).
inline QApplication& testApp()
{
    return *qApp;
}

}  // namespace halvora::test
