#pragma once

#include "diagnostics/BenchEngine.h"
#include "diagnostics/BenchIo.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvora::test {

// A drive for the engine that counts, records and can fail: every transfer
// takes `delay(length)`, and the most transfers in flight at once is kept.
class FakeBenchIo final : public diagnostics::BenchIo {
public:
    struct Access {
        std::uint64_t offset;
        std::size_t length;
        bool write;
        std::thread::id thread;
    };

    explicit FakeBenchIo(std::uint64_t size, std::uint32_t logicalBlock = 512, bool regularFile = false);

    std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err) override;
    std::int64_t write(const void* src, std::size_t length, std::uint64_t offset, int& err) override;
    bool flush() override { return true; }
    bool direct() const override { return m_direct; }
    std::optional<platform::UncachedShape> shape() const override
    {
        if (noShape)
            return std::nullopt;
        return m_shape;
    }

    // Errno for a transfer, or 0 to let it through.
    std::function<int(std::uint64_t offset, std::size_t length)> fail;
    std::function<std::chrono::microseconds(std::size_t length)> delay;
    bool recordAccesses = true;
    bool m_direct = true;

    // The highest number of transfers in flight since the last call.
    int takeMaxInFlight() { return m_maxInFlight.exchange(0); }
    std::vector<Access> accesses() const;
    // A hash of each 4 KiB unit of the sequential 4 MiB writes.
    std::vector<std::size_t> writtenUnits() const;
    // The device does not tell its size.
    bool noShape = false;

private:
    std::int64_t transfer(const void* src, std::size_t length, std::uint64_t offset, bool write, int& err);

    platform::UncachedShape m_shape;
    std::atomic<int> m_inFlight{0};
    std::atomic<int> m_maxInFlight{0};
    mutable std::mutex m_lock;
    std::vector<Access> m_accesses;
    std::vector<std::size_t> m_units;
};

// Services for an engine without files: status writes and control reads go
// to memory, targets are fakes.
struct FakeBenchWorld {
    FakeBenchWorld();
    diagnostics::BenchServices services();

    diagnostics::BenchServices::Clock::time_point clock{};
    std::vector<std::string> writes;     // every status file written, in order
    std::optional<std::string> control;  // the control file; none = missing
    int controlReads = 0;
    std::shared_ptr<FakeBenchIo> raw;  // what openRaw gives
    int rawError = 0;
    std::shared_ptr<FakeBenchIo> testFile;  // what createTestFile gives
    std::optional<std::uint64_t> freeBytes;
    std::shared_ptr<std::atomic<std::int32_t>> stop = std::make_shared<std::atomic<std::int32_t>>(0);
    // Called with each status written, after it was recorded.
    std::function<void(const diagnostics::BenchStatus&)> onWrite;
    bool useRealClock = true;
};

diagnostics::BenchJob rawJob(bool randomTests = false);
// The names of the hidden test files in a folder.
std::vector<std::string> testFilesIn(const std::filesystem::path& folder);
diagnostics::BenchJob fileJob(const std::string& folder, bool randomTests = false);

}  // namespace halvora::test
