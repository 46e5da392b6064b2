#pragma once

#include "test_screen/TestView.h"
#include "test_screen/TestViewModel.h"

#include <QTemporaryDir>

#include <memory>

namespace halvora::test {
class FakeSysfs;
}

namespace halvora::screenshots {

// The drive test screen over an example NVMe drive whose report comes from
// the drive report's recorded smartctl answer (a stand-in smartctl prints
// it), in the language of the moment.
struct TestScene {
    TestScene();
    ~TestScene();

    std::shared_ptr<test::FakeSysfs> sys;
    QTemporaryDir work;
    std::unique_ptr<test_screen::TestViewModel> vm;
    std::unique_ptr<test_screen::TestView> view;

    // Lists the drive and reads its report; false when that fails.
    bool readReport();
    // Starts a real test-file benchmark in the scene's own folder.
    bool startFileRun(int sizeMiB, bool profiles);
};

}  // namespace halvora::screenshots
