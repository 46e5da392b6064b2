// The root opener and the drop to a user, as a root helper uses them: the
// drop runs in a forked child, so the test process stays root.
#include "platform/DropToUser.h"
#include "platform/RootOpener.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace halvora::platform {
namespace {

namespace fs = std::filesystem;
constexpr std::uint32_t kNobody = 65534;

// Runs `body` in a child that first drops to nobody; the child's exit code
// is the number of the first check that failed, 0 when all held.
int inDroppedChild(const std::function<int(RootOpener*)>& body, bool withOpener)
{
    std::unique_ptr<RootOpener> opener = withOpener ? RootOpener::start() : nullptr;
    if (withOpener && !opener)
        return 100;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!dropToUser({kNobody, kNobody}).empty())
            ::_exit(101);
        ::_exit(body(opener.get()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 102;
}

class RootOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
    }
};

TEST_F(RootOpenerTest, DroppedForGoodWithoutCapabilities)
{
    int code = inDroppedChild(
        [](RootOpener*) {
            uid_t r, e, s;
            if (::getresuid(&r, &e, &s) != 0 || r != kNobody || e != kNobody || s != kNobody)
                return 1;
            if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setresuid(0, 0, 0) == 0)
                return 2;
            if (!holdsNoCapabilities())
                return 3;
            if (::open("/etc/shadow", O_RDONLY) >= 0 || errno != EACCES)
                return 4;
            return 0;
        },
        false);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(dropToUser({0, 0}).empty()) << "a drop to root is refused";
}

TEST_F(RootOpenerTest, OpensOnlyDrivesForTheDroppedProcess)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "file";
    test::writeFile(file, std::string(4096, 'x'));
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path chr = dir.path() / "chr";
    ASSERT_EQ(::mknod(chr.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    std::string loop;
    if (haveProgram("losetup")) {
        auto attach = test::runProcess({"losetup", "--read-only", "--find", "--show", file.string()});
        if (attach.exitCode == 0)
            loop = attach.out.substr(0, attach.out.find('\n'));
    }
    int code = inDroppedChild(
        [&](RootOpener* opener) {
            struct Row {
                std::string path;
                int error;
            };
            const Row rows[] = {
                {file.string(), EACCES},        // a regular file, though root could read it
                {chr.string(), EACCES},         // a character device
                {dir.path().string(), EACCES},  // a folder
                {"/dev/null", EACCES},          // a character device anyone may open
                {(dir.path() / "none").string(), ENOENT},
                {std::string("/dev/x\0y", 8), EINVAL},
            };
            int n = 10;
            for (const Row& row : rows) {
                ++n;
                RootOpener::Opened o = opener->open(row.path);
                if (o.fd || o.error != row.error)
                    return n;
            }
            if (!loop.empty()) {
                RootOpener::Opened o = opener->open(loop, true);
                if (!o.fd)
                    return 30;
                int flags = ::fcntl(o.fd.get(), F_GETFL);
                if ((flags & O_ACCMODE) != O_RDONLY || !(flags & O_DIRECT))
                    return 31;
                if (::open(loop.c_str(), O_RDONLY) >= 0)
                    return 32;  // the dropped process itself cannot
            }
            return 0;
        },
        true);
    if (!loop.empty())
        test::runProcess({"losetup", "-d", loop});
    EXPECT_EQ(code, 0) << "the first check that failed (11-16: refusals, 30-32: the drive)";
    if (loop.empty())
        GTEST_SKIP() << "no loop device here: the refusals were checked, the drive was not";
}

// The opener reopens the node the dropped process looked up, never a path:
// a link swapped after the lookup changes nothing, and a node that is no
// drive is refused with EACCES however readable it is for root.
TEST_F(RootOpenerTest, ReopensTheNodeHandedOverAndResolvesNoPath)
{
    if (!haveProgram("losetup"))
        GTEST_SKIP() << "losetup is missing";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    test::writeFile(dir.path() / "disk.bin", std::string(64 * 1024, 'd'));
    auto attach = test::runProcess({"losetup", "--read-only", "--find", "--show", (dir.path() / "disk.bin").string()});
    if (attach.exitCode != 0)
        GTEST_SKIP() << "no loop device here: " << attach.err;
    const std::string loop = attach.out.substr(0, attach.out.find('\n'));
    struct stat drive {};
    ASSERT_EQ(::stat(loop.c_str(), &drive), 0);
    // The dropped process's own folder, where it may swap the link.
    const fs::path own = dir.path() / "own";
    fs::create_directory(own);
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    const fs::path link = own / "source";
    fs::create_symlink(loop, link);
    fs::create_directory(dir.path() / "rootonly");
    ASSERT_EQ(::chmod((dir.path() / "rootonly").c_str(), 0700), 0);
    test::writeFile(dir.path() / "rootonly" / "file", "root's");
    int code = inDroppedChild(
        [&](RootOpener* opener) {
            UniqueFd node(::open(link.c_str(), O_PATH | O_CLOEXEC));
            if (!node)
                return 1;
            fs::remove(link);
            fs::create_symlink(dir.path() / "rootonly" / "missing", link);
            RootOpener::Opened o = opener->open(node.get());
            struct stat st {};
            if (!o.fd || ::fstat(o.fd.get(), &st) != 0 || st.st_rdev != drive.st_rdev)
                return 2;
            UniqueFd file(::open((dir.path() / "disk.bin").c_str(), O_PATH | O_CLOEXEC));
            if (opener->open(file.get()).error != EACCES)
                return 3;
            // What lies behind root's folder is the user's own lookup's
            // answer, the same for a file that is there and one that is not.
            for (const char* name : {"missing", "file"})
                if (opener->open((dir.path() / "rootonly" / name).string()).error != EACCES)
                    return 4;
            if (opener->open(-1).error != EACCES)
                return 5;
            return 0;
        },
        true);
    test::runProcess({"losetup", "-d", loop});
    EXPECT_EQ(code, 0) << "the first check that failed";
}

}  // namespace
}  // namespace halvora::platform
