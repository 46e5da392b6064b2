#include "diagnostics/BenchEngine.h"

#include "helper/StopFlag.h"
#include "platform/FileSystemType.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/UserFiles.h"
#include "platform/VolumeInfo.h"
#include "platform/WorkDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace halvora::diagnostics {

namespace {

// The control file holds one word; anything longer is not ours.
constexpr std::size_t kControlLimit = 64 * 1024;

platform::UserId self()
{
    return {platform::realUserId(), platform::realGroupId()};
}

BenchTarget openRawTarget(const std::string& path)
{
    platform::UniqueFd fd = platform::openForMeasuring(platform::linuxDevicePath(path).c_str());
    if (!fd)
        return {nullptr, errno};
    return {uncachedBenchIo(std::move(fd)), 0};
}

BenchTarget createNewTestFile(const std::string& path, std::uint64_t bytes)
{
    // The name is new and random: O_EXCL and O_NOFOLLOW make sure it is our
    // own new file and never a link planted in its place.
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return {nullptr, errno};
    // Growing a file with every direct write costs ext4 a quarter of its
    // speed, which is no property of the medium. Only where the length
    // comes free: FAT and exFAT would first write the whole file with zeros.
    // Should the length not be set, the writes simply grow it.
    auto fs = platform::fileSystemNameOf(fd.get());
    if (fs && platform::keepsSparseFiles(*fs))
        (void)::ftruncate(fd.get(), static_cast<off_t>(bytes));
    return {uncachedBenchIo(std::move(fd)), 0};
}

}  // namespace

BenchServices BenchServices::system()
{
    BenchServices s;
    s.now = [] { return Clock::now(); };
    s.wallSeconds = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    s.writeStatusFile = [](const std::string& path, const std::string& bytes) {
        platform::replaceFileAsUser(self(), path, bytes, false);
    };
    s.readControlFile = [](const std::string& path) { return platform::readFileAsUser(self(), path, kControlLimit); };
    s.openRaw = openRawTarget;
    s.createTestFile = createNewTestFile;
    s.freeBytes = [](const std::string& folder) { return platform::freeBytes(folder); };
    // The process-wide flag lives as long as the process: nothing to own.
    s.stopFlag = std::shared_ptr<const std::atomic<std::int32_t>>(std::shared_ptr<void>(), &helper::stopFlag);
    return s;
}

}  // namespace halvora::diagnostics
