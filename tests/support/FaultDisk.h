#pragma once

#include "support/TempDir.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace halvora::test {

// A failing drive for a test: the faultdisk file system mounted on a fresh
// folder over a backing file, steered by fault lines (see
// tools/faultdisk/FaultRules.h), optionally with a loop device on top for
// block-device cases. Everything is torn down in the destructor, also when
// the test failed half-way: hung reads are released first, since neither an
// unmount nor a kill gets past a reader blocked in one.
class FaultDisk {
public:
    // Empty when the simulator can run here, else why not (for GTEST_SKIP).
    static std::string unavailableReason();
    // The same for a loop device on top (needs root and losetup as well).
    static std::string loopUnavailableReason();

    explicit FaultDisk(const std::filesystem::path& backing);
    ~FaultDisk();
    FaultDisk(const FaultDisk&) = delete;
    FaultDisk& operator=(const FaultDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why the mount or the loop device failed.
    const std::string& error() const { return m_error; }
    // The presented file: the failing drive.
    std::filesystem::path devicePath() const { return m_mountPoint / "disk"; }
    // The loop device's path once attached, else the presented file.
    std::string sourcePath() const;

    // Replaces the fault lines at once (the simulator reads them on every
    // request). An empty list makes the drive healthy again.
    void setFaults(const std::vector<std::string>& lines);
    // Reads blocked in a hang line right now.
    int hungReads() const;
    // Waits until at least `count` reads hang; false when `limit` passes first.
    bool waitForHung(int count, std::chrono::milliseconds limit) const;

    // Puts a read-only loop device with the given logical sector size on
    // the presented file. False (see error()) when that fails.
    bool attachLoop(int sectorSize);

    // Releases hangs, detaches the loop device, unmounts and ends the
    // simulator. Safe to call more than once.
    void teardown();

private:
    bool mount(const std::filesystem::path& backing);
    void detachLoop();
    void unmount();
    void waitForServerEnd(std::chrono::milliseconds limit);

    TempDir m_dir;
    std::filesystem::path m_mountPoint;
    std::filesystem::path m_config;
    std::filesystem::path m_state;
    int m_serverPid = -1;
    bool m_mounted = false;
    std::string m_loop;
    std::string m_error;
};

}  // namespace halvora::test
