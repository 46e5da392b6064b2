#pragma once

#include "platform/BlockDevice.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace halvora::test {

// Drives in memory for the engine, failing where a test says. Each path
// holds one disk; reads of a disk that is gone fail with ENXIO, also on
// handles opened before it went (as a real device's descriptor stays dead).
class FakeBlockDevice final : public platform::BlockDevice {
public:
    struct Read {
        std::string path;
        std::uint64_t offset;
        std::uint64_t length;
    };

    FakeBlockDevice() = default;
    // Lets hung reads go and waits until none is inside the device.
    ~FakeBlockDevice() override;
    FakeBlockDevice(const FakeBlockDevice&) = delete;
    FakeBlockDevice& operator=(const FakeBlockDevice&) = delete;

    // A disk at `path`; a device (with block sizes) or a regular file.
    void addDisk(const std::string& path, std::string data, bool device = false, std::uint32_t logical = 512,
                 std::uint32_t physical = 0);
    // Reads overlapping [offset, offset + length) fail with `err`.
    void failRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int err = 5);
    // The first `count` reads overlapping the range fail with EIO.
    void flakyRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int count);
    // The first `count` reads overlapping the range block until release().
    void hangRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int count);
    void release();
    // A gone disk fails open and every read with ENXIO; back, it opens again.
    void setGone(const std::string& path, bool gone);
    // Called on the reader's thread before every read.
    void onRead(std::function<void(const Read&)> hook);
    void setCandidates(std::vector<std::string> paths);

    std::vector<Read> reads() const;
    int hungReads() const;

    platform::OpenedSource open(const std::string& path) override;
    platform::SourceGeometry geometry(platform::SourceHandle& source) override;
    bool driveGone(const std::string& path, int err) override;
    std::vector<std::string> wholeDiskCandidates() override;

    // One read as a handle of this device performs it.
    std::int64_t readDisk(const std::string& path, int generation, void* dst, std::size_t length, std::uint64_t offset,
                          int& err);

private:
    struct Rule {
        std::uint64_t offset, length;
        int err;
        int remaining;  // -1: every read
        bool hang;
    };
    struct Disk {
        std::string data;
        bool device = false;
        std::uint32_t logical = 512, physical = 0;
        bool gone = false;
        int generation = 0;
        std::vector<Rule> rules;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releasing = false;
    int m_hung = 0;
    int m_inside = 0;  // reads under way
    std::map<std::string, Disk> m_disks;
    std::vector<Read> m_reads;
    std::function<void(const Read&)> m_hook;
    std::vector<std::string> m_candidates;
};

}  // namespace halvora::test
