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

}  // namespace
}  // namespace halvora::platform
