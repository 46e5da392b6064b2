/*
 * Plays a drive and the services around a benchmark engine in memory. Both read and write go
 * through transfer, which counts the calls in flight, records them, waits, and only then decides
 * between an injected error and a byte count. The counters are atomic and the recorded lists are
 * guarded by m_lock, so several threads can transfer at once. FakeBenchWorld hands out lambdas
 * that hold its this pointer, so it must outlive the services and must not move while they are in
 * use.
 */
#include "FakeBenchIo.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace halvora::test {

using namespace diagnostics;

// A regular file reports a logical block of 0, whatever logicalBlock was passed.
FakeBenchIo::FakeBenchIo(std::uint64_t size, std::uint32_t logicalBlock, bool regularFile)
{
    m_shape.bytes = size;
    m_shape.logicalBlock = regularFile ? 0 : logicalBlock;
    m_shape.regularFile = regularFile;
}

std::int64_t FakeBenchIo::transfer(const void* src, std::size_t length, std::uint64_t offset, bool write, int& err)
{
    int now = ++m_inFlight;
    int seen = m_maxInFlight.load();
    // A failed exchange reloads seen, so the loop ends as soon as this or another thread has
    // stored a peak at least as high as now.
    while (now > seen && !m_maxInFlight.compare_exchange_weak(seen, now)) {
    }
    if (recordAccesses || (write && length == 4 * 1024 * 1024)) {
        std::lock_guard<std::mutex> hold(m_lock);
        if (recordAccesses)
            m_accesses.push_back({offset, length, write, std::this_thread::get_id()});
        // Happens even with recordAccesses off. One 4 MiB write adds 1024 hashes, which show
        // repeated data without keeping the data itself.
        if (write && length == 4 * 1024 * 1024)
            for (std::size_t at = 0; at < length; at += 4096)
                m_units.push_back(
                    std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(src) + at, 4096)));
    }
    if (delay)
        std::this_thread::sleep_for(delay(length));
    // Comes before the error and end checks, so that each return below leaves the count balanced.
    --m_inFlight;
    if (fail)
        if (int e = fail(offset, length)) {
            err = e;
            return -1;
        }
    err = 0;
    if (offset >= m_shape.bytes)
        return 0;
    // A transfer across the end is cut short: with 10000 bytes, 4096 asked at offset 8192 give
    // 1808.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(length, m_shape.bytes - offset));
}

std::int64_t FakeBenchIo::read(void* dst, std::size_t length, std::uint64_t offset, int& err)
{
    // Only the first 16 bytes at most are set; the rest of the buffer stays as the caller left it.
    std::memset(dst, 0x5A, std::min<std::size_t>(length, 16));
    return transfer(nullptr, length, offset, false, err);
}

std::int64_t FakeBenchIo::write(const void* src, std::size_t length, std::uint64_t offset, int& err)
{
    return transfer(src, length, offset, true, err);
}

std::vector<FakeBenchIo::Access> FakeBenchIo::accesses() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_accesses;
}

std::vector<std::size_t> FakeBenchIo::writtenUnits() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_units;
}

FakeBenchWorld::FakeBenchWorld() = default;

BenchServices FakeBenchWorld::services()
{
    BenchServices s;
    // The flag is read on each call, so a test can switch clocks after the services were handed
    // out.
    s.now = [this] { return useRealClock ? BenchServices::Clock::now() : clock; };
    s.wallSeconds = [] { return 1790000000.5; };
    s.writeStatusFile = [this](const std::string&, const std::string& bytes) {
        // Bytes that don't decode are still recorded, but onWrite isn't called for them.
        writes.push_back(bytes);
        if (onWrite)
            if (auto st = decodeBenchStatus(bytes))
                onWrite(*st);
    };
    s.readControlFile = [this](const std::string&) {
        ++controlReads;
        return control;
    };
    s.openRaw = [this](const std::string&) { return BenchTarget{raw, raw ? 0 : rawError}; };
    s.createTestFile = [this](const std::string&, std::uint64_t) {
        return BenchTarget{testFile, testFile ? 0 : EACCES};
    };
    s.freeBytes = [this](const std::string&) { return freeBytes; };
    s.stopFlag = stop;
    return s;
}

std::vector<std::string> testFilesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // Names come in the order of the directory, which is unspecified; rfind from position 0
    // matches only a prefix.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind(".halvora-benchmark-", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

BenchJob rawJob(bool randomTests)
{
    return {"raw", "/dev/sdz", 16, 2, 2, randomTests, "/w/status.json", "/w/control", false};
}

BenchJob fileJob(const std::string& folder, bool randomTests)
{
    return {"file", folder, 64, 0, 2, randomTests, "/w/status.json", "/w/control", false};
}

}  // namespace halvora::test
