// The Linux layer under the imaging engine: sources, target file systems,
// the user a root helper acts for, and the files it writes for that user.
#include "platform/FileSystemType.h"
#include "platform/InhibitLock.h"
#include "platform/LinuxBlockDevice.h"
#include "platform/UserFiles.h"
#include "platform/UserId.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvora::test {
namespace {

using platform::UserId;

// The kernel writes a slash in a device name as "!" in sysfs, so "cciss!c0d0" has to come back as
// a path with a subfolder. The name ".." must not turn into a path, since it would lead out of
// /dev.
TEST(WholeDiskPaths, KeepsRealDisksSortedAndAtMost128)
{
    struct Row {
        const char* name;
        std::vector<std::string> names;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"empty", {}, {}},
        {"virtual disks dropped",
         {"sdb", "loop0", "ram1", "zram0", "nvme0n1", "sda"},
         {"/dev/nvme0n1", "/dev/sda", "/dev/sdb"}},
        {"slash in a name", {"cciss!c0d0"}, {"/dev/cciss/c0d0"}},
        {"no way out of /dev", {"..", "sdc"}, {"/dev/sdc"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::wholeDiskPaths(row.names), row.expected) << row.name;

    // All numbers have four digits, so sorting as text equals sorting by value. Of vd1000 to
    // vd1199 the first 128 remain, which makes the last one 1000 + 127 = vd1127.
    std::vector<std::string> many;
    for (int i = 0; i < 200; ++i)
        many.push_back("vd" + std::to_string(1000 + i));
    auto paths = platform::wholeDiskPaths(many);
    ASSERT_EQ(paths.size(), 128u);
    EXPECT_EQ(paths.front(), "/dev/vd1000");
    EXPECT_EQ(paths.back(), "/dev/vd1127");
}

// The leading "r" is dropped only when the path as given does not exist and the plain one does.
// The rows therefore rely on the running system's /dev, which has null and random.
TEST(LinuxDevicePath, ARawNodeNameBecomesThePlainNode)
{
    struct Row {
        const char* path;
        const char* expected;
    };
    const Row rows[] = {
        {"/dev/rnull", "/dev/null"},                   // no raw node here: the plain one
        {"/dev/random", "/dev/random"},                // a real node that begins with "r" stays
        {"/dev/rno-such-disk", "/dev/rno-such-disk"},  // neither exists: left for the open to report
        {"/dev/r", "/dev/r"},
        {"/tmp/rdisk4", "/tmp/rdisk4"},
        {"/dev/disk/by-id/x", "/dev/disk/by-id/x"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::linuxDevicePath(row.path), row.expected) << row.path;
}

// The name comes from the open descriptor, so the file has to exist only until it was asked for.
// It is unlinked before the assertions, because a failing ASSERT leaves the test at once and would
// otherwise leave the file behind.
TEST(FileSystemType, NamesTheFileSystemOfAnOpenFile)
{
    for (const char* folder : {"/dev/shm", "/tmp"}) {
        std::string path = std::string(folder) + "/halvora-fstype-" + std::to_string(::getpid());
        platform::OpenedFile f = platform::openForWritingAsUser({::getuid(), ::getgid()}, path, true);
        ASSERT_TRUE(f.fd) << path;
        auto name = platform::fileSystemNameOf(f.fd.get());
        ::unlink(path.c_str());
        ASSERT_TRUE(name) << folder;
        EXPECT_FALSE(name->empty());
        // Only /dev/shm has a predictable type. /tmp may lie on whatever the machine uses, so
        // there a non-empty name is enough.
        if (std::string(folder) == "/dev/shm")
            EXPECT_EQ(*name, "tmpfs");
    }
}

// The order is a complete sudo pair first, then the pkexec uid, then the owner of the job file.
// Once a route has named a uid, an unknown account ends in a refusal and does not fall through to
// the next route.
TEST(LaunchingUser, TakesTheUserFromTheRouteThatStartedTheHelper)
{
    // Stands in for the passwd lookup: uid 1000 exists with group 100, and no other uid does. A
    // result with group 100 thus came from the lookup, one with group 8 from the sudo pair.
    auto groups = [](std::uint32_t uid) -> std::optional<std::uint32_t> {
        if (uid == 1000)
            return 100;
        return std::nullopt;
    };
    // Both ids differ from those in the other facts, so a result equal to the owner can only have
    // come from the last fallback.
    const UserId owner{1234, 1235};
    struct Row {
        const char* name;
        platform::LaunchFacts facts;
        std::optional<UserId> expected;
    };
    // The facts are the pkexec uid, the sudo uid, the sudo gid and the owner. With "1000", "7",
    // "8" the sudo pair is complete and wins, but 7 has no account, so the answer is nothing
    // although pkexec's 1000 would be known. 4294967296 is 2^32, one more than a 32-bit id can
    // hold, and counts as unset.
    const Row rows[] = {
        {"pkexec with a passwd entry", {"1000", "", "", owner}, UserId{1000, 100}},
        {"pkexec without one is refused, not given the job file's group", {"4242", "", "", owner}, std::nullopt},
        {"sudo before a PKEXEC_UID the caller kept through sudo", {"0", "1000", "8", owner}, UserId{1000, 8}},
        {"sudo's own ids win over a kept PKEXEC_UID, also when they name no account",
         {"1000", "7", "8", owner},
         std::nullopt},
        {"an incomplete sudo pair leaves pkexec's word", {"1000", "7", "", owner}, UserId{1000, 100}},
        {"sudo", {"", "1000", "8", owner}, UserId{1000, 8}},
        {"sudo naming a uid without a passwd entry is refused", {"", "7", "8", owner}, std::nullopt},
        {"sudo without a group", {"", "7", "", owner}, owner},
        {"neither: the job file's owner", {"", "", "", owner}, owner},
        {"garbage counts as unset", {"12x", "-1", "8", owner}, owner},
        {"too large for an id", {"4294967296", "", "", owner}, owner},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::launchingUser(row.facts, groups), row.expected) << row.name;
}

// The replacement goes through a neighbouring file named with ".tmp", so a link waiting under that
// name is the case to survive.
TEST(UserFiles, ReplacesAtomicallyAndNeverFollowsAPlantedLink)
{
    TempDir dir;
    const UserId me{::getuid(), ::getgid()};
    auto path = (dir / "status.json").string();
    writeFile(dir / "victim", "keep");
    // If the write followed this link, "victim" would read "new" afterwards. The checks below want
    // it unchanged and the ".tmp" name gone.
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_TRUE(platform::replaceFileAsUser(me, path, "new", true));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(readFile(dir / "victim"), "keep");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_FALSE(platform::replaceFileAsUser(me, (dir / "no-such-folder" / "x").string(), "y", false));
    // The content has three bytes. With a limit of 2 the read gives nothing at all rather than the
    // first two bytes.
    EXPECT_EQ(platform::readFileAsUser(me, path, 2), std::nullopt);  // longer than the limit
    EXPECT_EQ(platform::readFileAsUser(me, path, 100), "new");
    // A plain blocking open of a FIFO waits until a writer appears, and none ever does here. The
    // read must refuse it, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(platform::readFileAsUser(me, (dir / "fifo").string(), 100), std::nullopt);
}

TEST(UserFiles, ARootHelperWritesAsTheUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TempDir dir;
    const UserId nobody{65534, 65534};
    // A folder only root may write: the user's identity cannot create there.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    // With mode 0755 nobody may enter the folder but not create in it. The calls have to fail
    // although the process itself is root, which shows that the user's rights decide.
    EXPECT_FALSE(platform::replaceFileAsUser(nobody, (dir / "x").string(), "y", false));
    EXPECT_FALSE(platform::openForWritingAsUser(nobody, (dir / "img").string(), true).fd);
    // Only the folder's owner changes, and the same two calls now succeed.
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_TRUE(platform::replaceFileAsUser(nobody, (dir / "x").string(), "y", false));
    platform::OpenedFile img = platform::openForWritingAsUser(nobody, (dir / "img").string(), true);
    ASSERT_TRUE(img.fd);
    // Owner and group are checked apart, since a switch of the uid alone would leave root's group
    // on the new files.
    for (const char* name : {"x", "img"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / name).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u) << name;
        EXPECT_EQ(st.st_gid, 65534u) << name;
    }
    // Afterwards the process acts as root again.
    EXPECT_TRUE(platform::replaceFileAsUser({0, 0}, "/tmp/halvora-root-" + std::to_string(::getpid()), "r", false));
    ::unlink(("/tmp/halvora-root-" + std::to_string(::getpid())).c_str());
}

// Reads every 512-byte sector of a file on its own; direct reads that the
// file system refuses fall back to cached ones without a failure.
void expectSectorReads(const std::string& path, const std::string& data)
{
    // A failed ASSERT in this helper returns only from the helper, so the caller still removes its
    // file. The data has to reach at least to byte 5632, the end of the last sector read.
    platform::LinuxBlockDevice device({::getuid(), ::getgid()});
    platform::OpenedSource src = device.open(path);
    ASSERT_TRUE(src.handle) << path << ": " << std::strerror(src.error);
    auto g = device.geometry(*src.handle);
    EXPECT_EQ(g.kind, platform::SourceKind::RegularFile);
    EXPECT_EQ(g.bytes, data.size());
    // The buffer is aligned to 4096 bytes, so a refused direct read can only be due to the offset
    // or the length of 512.
    void* mem = nullptr;
    ASSERT_EQ(::posix_memalign(&mem, 4096, 4096), 0);
    auto* buf = static_cast<char*>(mem);
    // The offsets are the first two sectors, the last one of the first 4096-byte block (3584) and
    // one inside the second block (5120). On a medium with 4096-byte blocks a direct read of 512
    // bytes is refused for each of them.
    for (std::uint64_t off : {0ull, 512ull, 3584ull, 4096ull + 1024}) {
        int err = 0;
        std::int64_t n = src.handle->read(buf, 512, off, err);
        EXPECT_EQ(n, 512) << path << " at " << off << ": " << std::strerror(err);
        EXPECT_EQ(std::string(buf, 512), data.substr(off, 512)) << path << " at " << off;
    }
    std::free(mem);
}

TEST(LinuxBlockDevice, ReadsSingleSectorsOnEveryFileSystem)
{
    std::string data(16384, '\0');
    // Each sector equals the one before it plus 13, modulo 256: byte 0 is 0, byte 512 is 13 + 512
    // = 525, stored as 13. The 32 sectors therefore all differ, and a read from the wrong sector
    // shows up.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 13 / 512 + i);
    for (const char* folder : {"/dev/shm", "/tmp"}) {
        std::string path = std::string(folder) + "/halvora-src-" + std::to_string(::getpid());
        writeFile(path, data);
        expectSectorReads(path, data);
        ::unlink(path.c_str());
    }
}

// Some error codes mean a lost drive by themselves. EIO can also come from a bad sector, so there
// the path decides: if the node still exists, the drive counts as present.
TEST(LinuxBlockDevice, TellsALostDriveFromABadSector)
{
    platform::LinuxBlockDevice device({::getuid(), ::getgid()});
    TempDir dir;
    writeFile(dir / "present", "x");
    struct Row {
        const char* name;
        std::string path;
        int err;
        bool gone;
    };
    // "vanished" is never created. The last row shows that a missing node alone is not enough:
    // EINVAL stays an ordinary error.
    const Row rows[] = {
        {"ENXIO", (dir / "present").string(), ENXIO, true},
        {"ENODEV", (dir / "present").string(), ENODEV, true},
        {"ENOMEDIUM", (dir / "present").string(), ENOMEDIUM, true},
        {"EBADF", (dir / "present").string(), EBADF, true},
        {"EIO on a present file", (dir / "present").string(), EIO, false},
        {"EIO with the node gone", (dir / "vanished").string(), EIO, true},
        {"another error", (dir / "vanished").string(), EINVAL, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(device.driveGone(row.path, row.err), row.gone) << row.name;
}

TEST(LinuxBlockDevice, GeometryOfALoopDevice)
{
    if (::geteuid() != 0 || !haveProgram("losetup"))
        GTEST_SKIP() << "loop devices need root and losetup";
    TempDir dir;
    writeFile(dir / "disk.img", std::string(1 << 20, 'z'));
    // The 4096-byte logical block differs from the usual 512, so a geometry that merely assumed
    // 512 would fail. The image of 1048576 bytes holds 256 such blocks.
    ChildResult attach = runProcess({"losetup", "-b", "4096", "-r", "-f", "--show", (dir / "disk.img").string()},
                                    std::chrono::seconds(20));
    if (attach.exitCode != 0)
        GTEST_SKIP() << "losetup failed: " << attach.err;
    std::string loop = attach.out.substr(0, attach.out.find('\n'));
    platform::LinuxBlockDevice device({0, 0});
    platform::OpenedSource src = device.open(loop);
    ASSERT_TRUE(src.handle) << std::strerror(src.error);
    auto g = device.geometry(*src.handle);
    // The handle is closed before the detach, since an open one would keep the loop device in use.
    // The expectations follow after it and need only the copied geometry, so a failing one leaves
    // no device attached.
    src.handle.reset();
    runProcess({"losetup", "-d", loop}, std::chrono::seconds(20));
    EXPECT_EQ(g.outcome, platform::SourceGeometry::Outcome::Ok);
    EXPECT_EQ(g.kind, platform::SourceKind::Device);
    EXPECT_EQ(g.logicalBlock, 4096u);
    EXPECT_EQ(g.bytes, 1u << 20);
}

// The lock is a convenience for the caller: without a bus, taking it gives an object that holds
// nothing, and releasing that object returns 0.
TEST(InhibitLock, WithoutASystemBusNothingIsHeldAndNothingFails)
{
    if (std::filesystem::exists("/run/dbus/system_bus_socket"))
        GTEST_SKIP() << "a system bus is running here; the lock depends on its logind";
    platform::InhibitLock lock = platform::InhibitLock::take("idle:sleep", "Halvora", "Halvora: Abbild wird erstellt");
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.release(), 0);
}

}  // namespace
}  // namespace halvora::test
