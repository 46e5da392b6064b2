/*
 * Plays block devices from strings in memory. open() hands out a handle that remembers the disk's
 * path and generation, and its reads come back to readDisk, which logs the read, calls the hook,
 * applies the failure rules and copies the data. The engine's threads and the test share all state
 * under m_mutex. m_released signals both the release of hung reads and the end of each read, which
 * the destructor waits for.
 */
#include "FakeBlockDevice.h"

#include <cerrno>
#include <cstring>

namespace halvora::test {

namespace {

// Refers to the device without owning it, so no handle may read after the device is destroyed.
class FakeHandle final : public platform::SourceHandle {
public:
    FakeHandle(FakeBlockDevice& device, std::string path, int generation)
        : m_device(device),
          m_path(std::move(path)),
          m_generation(generation)
    {}
    std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err) override
    {
        return m_device.readDisk(m_path, m_generation, dst, length, offset, err);
    }
    const std::string& path() const { return m_path; }

private:
    FakeBlockDevice& m_device;
    std::string m_path;
    int m_generation;
};

}  // namespace

FakeBlockDevice::~FakeBlockDevice()
{
    // Comes before the lock below because release() takes the same non-recursive mutex.
    release();
    // A read the engine gave up on may still be under way on its thread.
    std::unique_lock lock(m_mutex);
    m_released.wait(lock, [&] { return m_inside == 0; });
}

void FakeBlockDevice::addDisk(const std::string& path, std::string data, bool device, std::uint32_t logical,
                              std::uint32_t physical)
{
    std::lock_guard lock(m_mutex);
    // Adding a path again replaces data and sizes but keeps its rules, gone state and generation.
    Disk& d = m_disks[path];
    d.data = std::move(data);
    d.device = device;
    d.logical = logical;
    d.physical = physical;
}

void FakeBlockDevice::failRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int err)
{
    std::lock_guard lock(m_mutex);
    // A remaining count of -1 is never counted down, so the range fails for good.
    m_disks[path].rules.push_back({offset, length, err, -1, false});
}

void FakeBlockDevice::flakyRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int count)
{
    std::lock_guard lock(m_mutex);
    m_disks[path].rules.push_back({offset, length, EIO, count, false});
}

void FakeBlockDevice::hangRange(const std::string& path, std::uint64_t offset, std::uint64_t length, int count)
{
    std::lock_guard lock(m_mutex);
    m_disks[path].rules.push_back({offset, length, 0, count, true});
}

void FakeBlockDevice::release()
{
    std::lock_guard lock(m_mutex);
    // Stays set, so a hang rule added later no longer blocks a read.
    m_releasing = true;
    for (auto& [path, disk] : m_disks)
        std::erase_if(disk.rules, [](const Rule& r) { return r.hang; });
    m_released.notify_all();
}

void FakeBlockDevice::setGone(const std::string& path, bool gone)
{
    std::lock_guard lock(m_mutex);
    Disk& d = m_disks[path];
    // Counts up only when a gone disk returns. A handle opened at generation 0 keeps failing once
    // the disk is at 1, while a newly opened one works.
    if (d.gone && !gone)
        ++d.generation;
    d.gone = gone;
}

void FakeBlockDevice::onRead(std::function<void(const Read&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

void FakeBlockDevice::setCandidates(std::vector<std::string> paths)
{
    std::lock_guard lock(m_mutex);
    m_candidates = std::move(paths);
}

std::vector<FakeBlockDevice::Read> FakeBlockDevice::reads() const
{
    std::lock_guard lock(m_mutex);
    return m_reads;
}

int FakeBlockDevice::hungReads() const
{
    std::lock_guard lock(m_mutex);
    return m_hung;
}

platform::OpenedSource FakeBlockDevice::open(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto it = m_disks.find(path);
    if (it == m_disks.end())
        return {nullptr, ENOENT};
    if (it->second.gone)
        return {nullptr, ENXIO};
    return {std::make_shared<FakeHandle>(*this, path, it->second.generation), 0};
}

platform::SourceGeometry FakeBlockDevice::geometry(platform::SourceHandle& source)
{
    std::lock_guard lock(m_mutex);
    // A handle of another class throws std::bad_cast here.
    auto& handle = dynamic_cast<FakeHandle&>(source);
    const Disk& d = m_disks.at(handle.path());
    platform::SourceGeometry g;
    g.kind = d.device ? platform::SourceKind::Device : platform::SourceKind::RegularFile;
    g.bytes = d.data.size();
    g.logicalBlock = d.device ? d.logical : 0;
    g.physicalBlock = d.device ? d.physical : 0;
    return g;
}

bool FakeBlockDevice::driveGone(const std::string&, int err)
{
    // Judged by the error code alone, so EIO from a failing range never counts as a lost drive.
    return err == ENXIO || err == ENODEV || err == EBADF;
}

std::vector<std::string> FakeBlockDevice::wholeDiskCandidates()
{
    std::lock_guard lock(m_mutex);
    return m_candidates;
}

std::int64_t FakeBlockDevice::readDisk(const std::string& path, int generation, void* dst, std::size_t length,
                                       std::uint64_t offset, int& err)
{
    std::function<void(const Read&)> hook;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the outcome is known, so reads() also lists reads that fail or hang.
        m_reads.push_back({path, offset, length});
        // Copied so that it can run without the lock. A hook may then call setGone() or other
        // methods that lock m_mutex without deadlock.
        hook = m_hook;
        ++m_inside;
    }
    // Counts the read out on every return path. It is declared before the unique_lock below, so
    // that lock is released first; in the other order this destructor would block on a mutex its
    // own thread holds.
    struct Leave {
        FakeBlockDevice& device;
        ~Leave()
        {
            std::lock_guard lock(device.m_mutex);
            --device.m_inside;
            device.m_released.notify_all();
        }
    } leave{*this};
    if (hook)
        hook({path, offset, length});
    std::unique_lock lock(m_mutex);
    Disk& d = m_disks.at(path);
    // Checked after the hook, so a hook that removes the disk already fails this read.
    if (d.gone || d.generation != generation) {
        err = ENXIO;
        return -1;
    }
    for (Rule& r : d.rules) {
        // Both ranges exclude their end: a read of 0 to 512 does not touch a rule that starts at
        // 512.
        bool overlaps = offset < r.offset + r.length && r.offset < offset + length;
        if (!overlaps || r.remaining == 0)
            continue;
        // The first overlapping rule with a count left decides the read. A spent rule at 0 is
        // skipped, and -1 stays as it is.
        if (r.remaining > 0)
            --r.remaining;
        if (r.hang) {
            ++m_hung;
            // Waiting gives up the mutex, so other reads and release() can go on meanwhile.
            m_released.wait(lock, [&] { return m_releasing; });
            --m_hung;
            m_released.notify_all();
            // release() has erased this rule from the vector, so neither r nor the loop may be
            // used any more. The read then goes on and delivers data.
            break;
        }
        err = r.err;
        return -1;
    }
    if (offset >= d.data.size())
        return 0;
    // A read across the end is shortened: 512 bytes at offset 900 of a 1000-byte disk give 100.
    std::size_t n = std::min<std::size_t>(length, d.data.size() - offset);
    std::memcpy(dst, d.data.data() + offset, n);
    err = 0;
    return static_cast<std::int64_t>(n);
}

}  // namespace halvora::test
