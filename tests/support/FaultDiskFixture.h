#pragma once

#include "support/FaultDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

namespace halvora::test {

// A test on a failing drive that presents `m_data` (pattern bytes). The drive
// goes away before the folder that holds its backing file.
class FaultDiskFixture : public ::testing::Test {
protected:
    // Call from SetUp, then return when IsSkipped() or HasFatalFailure():
    // skips the test with the reason when FUSE is missing here.
    void mountFaultDisk(std::size_t size);
    void TearDown() override { m_disk.reset(); }

    TempDir m_dir;
    std::string m_data;
    std::unique_ptr<FaultDisk> m_disk;
};

}  // namespace halvora::test
