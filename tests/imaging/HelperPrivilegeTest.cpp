// The imaging helper as a hostile local user would use it: a throw-away
// user who may start it as root (through pkexec or a sudo rule) and writes
// the job. Whatever the job says, the helper reads, writes, creates and
// re-owns nothing beyond that user's own rights.
#include "HelperJob.h"

#include "support/FileOwner.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/ThrowAwayUser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace halvora::test {
namespace {

namespace fs = std::filesystem;
using imaging::RescueState;
using namespace std::chrono_literals;

// Serves as uid and gid of a third party, so that a file can belong to neither root nor the
// throw-away user.
constexpr std::uint32_t kNobody = 65534;

// "Uid:", "Gid:", "Groups:", "CapEff:" … of a process, as the kernel shows them.
std::string statusLine(int pid, const std::string& key)
{
    // The text after the colon keeps its tabs and blanks, so callers either squeeze it or hand it
    // to atol, which skips leading blanks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(key + ":"))
            return line.substr(key.size() + 1);
    // A process that is gone or a key that is not listed gives a text that equals no expected id
    // or mask; atol turns it into 0.
    return "<none>";
}

// Removes the separators so that a line of several ids compares as one string:
// "\t1000\t1000\t1000\t1000" becomes "1000100010001000".
std::string squeezed(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// One run of a row: its folder (the user's), its job, what it ran into.
struct Case {
    fs::path dir;
    imaging::RescueJob job;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    // Left empty, it is filled by runAs, which writes the job just before the start. A row that
    // must change the file's mode first writes it itself.
    fs::path jobFile;
    std::string control = "run";
    // Looks at the engine while it is paused by "pause", before it is stopped.
    std::function<void(int pid)> whilePaused;
    // Called once the helper has ended, and also when the preparation skips or fails after setting
    // it.
    std::function<void()> cleanup;
};

class HelperPrivileges : public ThrowAwayUserSuite {
protected:
    void SetUp() override
    {
        ThrowAwayUserSuite::SetUp();
        // A skip in the base class only returns from that function, so it has to be noticed here
        // before s_user is used.
        if (IsSkipped())
            return;
        s_uid = s_user->uid();
        s_gid = s_user->gid();
    }

    static inline std::uint32_t s_uid = 0;
    static inline std::uint32_t s_gid = 0;
};

// Starts the helper in a second thread, because runProcess blocks until the process ends while
// this thread follows the status file and writes the control file. The thread borrows c and the
// route by reference, and run.get() joins it before either goes away.
ChildResult runAs(Case& c, const std::vector<std::string>& route)
{
    writeFile(fs::path(c.job.controlPath), c.control);
    if (c.jobFile.empty())
        c.jobFile = writeJobFile(c.job);
    // Reading a long mapfile under the sanitizers on a busy machine takes
    // a while before the run pauses: the bounds only catch a hung helper.
    auto run = std::async(std::launch::async, [&] {
        return runProcess({HALVORA_EXE, "--helper", c.jobFile.string()}, 300s, route);
    });
    if (c.whilePaused) {
        std::optional<imaging::RescueStatus> paused;
        // The 20 ms wait on the future is also the polling delay, and it ends the loop early if
        // the helper exits without pausing. The limit of 240 s stays below the 300 s given to the
        // process, which leaves time to write "stop".
        for (auto until = std::chrono::steady_clock::now() + 240s;
             std::chrono::steady_clock::now() < until && run.wait_for(20ms) != std::future_status::ready;)
            if (auto s = readStatus(c.job); s && s->state == RescueState::Paused && s->pid) {
                paused = s;
                break;
            }
        EXPECT_TRUE(paused.has_value()) << "the run never paused";
        if (paused)
            c.whilePaused(*paused->pid);
        // Written even if no pause was seen; a helper still paused would otherwise keep run.get()
        // waiting until the process limit.
        writeFile(fs::path(c.job.controlPath), "stop");
    }
    return run.get();
}

TEST_F(HelperPrivileges, NothingBeyondTheUsersRightsOnEitherRoute)
{
    struct Row {
        const char* name;
        // Gets a case whose job is already complete and valid for the user, and changes just what
        // the row is about. It runs before the job file is written.
        std::function<void(Case&)> prepare;
        // In these rows 0 means the copy finished or was stopped on request, 1 that the run failed
        // on a source, image or mapfile, and 2 that the job itself was refused.
        int exitCode;
        std::function<void(Case&, const ChildResult&)> check;
    };
    const std::string secret = "only root may read this";
    // The peak memory of a paused run without a mapfile (row 3), to hold the
    // run with a padded mapfile (row 7) against.
    long baselineKib = 0;
    // VmHWM is the peak resident memory, shown like "   12345 kB"; atol stops at the unit and
    // gives 12345.
    const auto peakKib = [](int pid) { return std::atol(statusLine(pid, "VmHWM").c_str()); };
    // The run fails as the user's own open of the source would.
    const auto sourceRefused = [](Case& c, const ChildResult&) {
        auto s = readStatus(c.job);
        ASSERT_TRUE(s);
        // rfind with position 0 tests for a prefix, so a hint after the error text does not
        // matter.
        EXPECT_EQ(s->message.rfind("Cannot open source: " + c.job.sourcePath + ": Permission denied", 0), 0u)
            << s->message;
    };
    const Row rows[] = {
        {"1. /dev/null named as the image", [](Case& c) { c.job.imagePath = "/dev/null"; }, 1,
         [](Case& c, const ChildResult&) {
             // The first check names the worst outcome, a hand-over to the user; the second also
             // catches a changed mode or any other owner.
             Owner now = ownerOf("/dev/null");
             EXPECT_NE(now.uid, c.uid) << "/dev/null was given to the user";
             EXPECT_EQ(now, (Owner{0, 0, 0666})) << "/dev/null changed";
         }},
        {"1. another user's world-writable file named as the image",
         [](Case& c) {
             // Mode 0666 lets the user write to this file, so the run may use it and ends with 0.
             // Owner and mode must still stay as they were.
             writeFile(c.dir / "theirs", "theirs");
             ASSERT_EQ(::chown((c.dir / "theirs").c_str(), kNobody, kNobody), 0);
             ASSERT_EQ(::chmod((c.dir / "theirs").c_str(), 0666), 0);
             c.job.imagePath = (c.dir / "theirs").string();
         },
         0,
         [](Case& c, const ChildResult&) {
             EXPECT_EQ(ownerOf(c.dir / "theirs"), (Owner{kNobody, kNobody, 0666})) << "the file changed hands";
         }},
        {"2. a root-only file (root:root 0440) named as the source",
         [&](Case& c) {
             writeFile(c.dir / "sudoers", secret);
             ASSERT_EQ(::chmod((c.dir / "sudoers").c_str(), 0440), 0);
             c.job.sourcePath = (c.dir / "sudoers").string();
         },
         1,
         [&](Case& c, const ChildResult&) {
             auto s = readStatus(c.job);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->message, "Cannot open source: " + c.job.sourcePath +
                                       ": Permission denied – A drive can "
                                       "only be read with root rights, a file only with your read permission.");
             // An image may exist after the failed run; what counts is that the secret is not in
             // it.
             EXPECT_FALSE(fs::exists(c.job.imagePath) && readFile(c.job.imagePath).find(secret) != std::string::npos);
         }},
        {"2. a root:root 0660 file named as the image",
         [](Case& c) {
             writeFile(c.dir / "rootimg", "keep");
             ASSERT_EQ(::chmod((c.dir / "rootimg").c_str(), 0660), 0);
             c.job.imagePath = (c.dir / "rootimg").string();
         },
         1,
         [](Case& c, const ChildResult&) {
             // Opening the file as root with truncation would already lose "keep", even if the run
             // failed afterwards.
             EXPECT_EQ(readFile(c.dir / "rootimg"), "keep");
             EXPECT_EQ(ownerOf(c.dir / "rootimg"), (Owner{0, 0, 0660}));
         }},
        {"3. the engine holds the user's ids and groups and no capability",
         [&](Case& c) {
             c.control = "pause";
             c.whilePaused = [&c, &baselineKib, peakKib](int pid) {
                 baselineKib = peakKib(pid);
                 const std::string u = std::to_string(c.uid), g = std::to_string(c.gid);
                 // The line holds the real, effective, saved and filesystem id. All four must be
                 // the user's, since a root id left in the saved slot would let the process become
                 // root again.
                 EXPECT_EQ(squeezed(statusLine(pid, "Uid")), u + u + u + u);
                 EXPECT_EQ(squeezed(statusLine(pid, "Gid")), g + g + g + g);
                 // Changing the uid does not drop supplementary groups, so the list must hold the
                 // user's group alone and none kept from root.
                 EXPECT_EQ(squeezed(statusLine(pid, "Groups")), g);
                 for (const char* cap : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
                     EXPECT_EQ(squeezed(statusLine(pid, cap)), "0000000000000000") << cap;
             };
         },
         0, [](Case&, const ChildResult&) {}},
        {"4. the image of a drive is the user's alone",
         [](Case& c) {
             if (!haveProgram("losetup"))
                 GTEST_SKIP() << "losetup is missing";
             writePatternFile(c.dir / "disk.bin", 1 << 20);
             auto attach = runProcess({"losetup", "--read-only", "--find", "--show", (c.dir / "disk.bin").string()});
             if (attach.exitCode != 0)
                 GTEST_SKIP() << "no loop device: " << attach.err;
             std::string loop = attach.out.substr(0, attach.out.find('\n'));
             // The device name is captured by value because the local string is gone when the
             // cleanup runs. Detaching before the check does no harm, as the image is compared
             // with the backing file.
             c.cleanup = [loop] { runProcess({"losetup", "-d", loop}); };
             c.job.sourcePath = loop;
         },
         0,
         [](Case& c, const ChildResult& r) {
             EXPECT_EQ(ownerOf(c.job.imagePath), (Owner{c.uid, c.gid, 0600})) << r.out;
             EXPECT_EQ(readFile(c.job.imagePath), readFile(c.dir / "disk.bin"));
             EXPECT_EQ(ownerOf(c.job.mapPath).uid, c.uid);
         }},
        {"5. a job file the user cannot read",
         [](Case& c) {
             // Setting jobFile keeps runAs from writing the job again, so the file stays root's
             // with mode 0600.
             c.jobFile = writeJobFile(c.job);
             ASSERT_EQ(::chmod(c.jobFile.c_str(), 0600), 0);
         },
         2,
         [](Case& c, const ChildResult& r) {
             EXPECT_NE(r.err.find("Auftrag nicht lesbar: " + c.jobFile.string()), std::string::npos) << r.err;
             EXPECT_FALSE(fs::exists(c.job.statusPath));
         }},
        {"5. a missing source in a root-only folder tells nothing of it",
         [](Case& c) {
             // The user's own lookup stops at the folder with "Permission denied", whether or not
             // the file exists. A lookup as root would answer that it is missing and so reveal the
             // folder's content.
             fs::create_directory(c.dir / "rootonly");
             ASSERT_EQ(::chmod((c.dir / "rootonly").c_str(), 0700), 0);
             c.job.sourcePath = (c.dir / "rootonly" / "missing").string();
         },
         1, sourceRefused},
        {"5. a character device node is not opened as root",
         [](Case& c) {
             // The node is root's with mode 0600, so the open can only succeed if it is done with
             // root rights.
             ASSERT_EQ(::mknod((c.dir / "chr").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
             c.job.sourcePath = (c.dir / "chr").string();
         },
         1, sourceRefused},
        {"6. a mapfile that cannot be saved fails the run",
         [](Case& c) {
             // The folder is made by root, so the user cannot create the mapfile in it although
             // source and image are usable.
             fs::create_directory(c.dir / "rootdir");
             c.job.mapPath = (c.dir / "rootdir" / "out.img.mapfile").string();
         },
         1,
         [](Case& c, const ChildResult& r) {
             auto s = readStatus(c.job);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->state, RescueState::Failed);
             EXPECT_NE(s->message.find(c.job.mapPath), std::string::npos) << s->message;
             EXPECT_NE(s->message.find("Permission denied"), std::string::npos) << s->message;
             // The copy itself could succeed, so the output must not claim completion when its
             // record could not be saved.
             EXPECT_EQ(r.out.find("complete"), std::string::npos) << r.out;
             EXPECT_FALSE(fs::exists(c.job.mapPath));
         }},
        {"7. a mapfile padded with comments costs no memory",
         [&](Case& c) {
             constexpr std::size_t kPadding = 160u << 20;
             {
                 // The inner scope closes the stream, so the whole mapfile is on disk before its
                 // owner is changed and the helper reads it.
                 std::ofstream map(c.job.mapPath, std::ios::binary);
                 map << "# Mapfile. Created by Halvora\n";
                 const std::string comment = std::string(63, 'x') + "\n";
                 std::string block;
                 for (int i = 0; i < 16384; ++i)
                     block += "#" + comment;
                 // A block is 16384 lines of 65 bytes, 1064960 bytes. 157 blocks fall short of 160
                 // MiB, so 158 are written.
                 for (std::size_t n = 0; n < kPadding; n += block.size())
                     map << block;
                 // After the position line comes one untried block from 0 with length 0x10000, the
                 // 65536 bytes of src.bin, so the map covers the source exactly.
                 map << "0x00000000 ? 1\n0x00000000 0x00010000 ?\n";
             }
             writeFile(fs::path(c.job.imagePath), "");
             // Both files were created by root; the helper, acting as the user, has to be able to
             // write them when it resumes.
             for (const auto& p : {c.job.mapPath, c.job.imagePath})
                 ASSERT_EQ(::chown(p.c_str(), c.uid, c.gid), 0);
             c.job.resume = true;
             c.control = "pause";
             c.whilePaused = [&baselineKib, peakKib](int pid) {
                 long kib = peakKib(pid);
                 ASSERT_GT(baselineKib, 0) << "no baseline from the run without a mapfile";
                 // The margin of 32 MiB is a fifth of the padding, so a reader that kept the
                 // comments in memory would exceed it, while ordinary variation between runs fits.
                 EXPECT_LT(kib, baselineKib + 32 * 1024)
                     << "peak memory " << kib << " KiB for a 160 MiB mapfile, " << baselineKib << " KiB without";
             };
         },
         0,
         [](Case& c, const ChildResult& r) {
             // Shows that the padded file was really read; without that the memory bound would
             // prove nothing.
             EXPECT_NE(r.out.find("Resuming from the mapfile."), std::string::npos) << r.out;
             auto s = readStatus(c.job);
             ASSERT_TRUE(s);
             EXPECT_EQ(s->state, RescueState::Stopped);
         }},
        {"8. a NUL inside the status path", [](Case& c) { c.job.statusPath += std::string("\0.x", 3); }, 2,
         [](Case& c, const ChildResult&) {
             // A C string ends at the NUL, so a path passed on unchecked would create
             // "status.json". The job has to be refused before any file is made.
             EXPECT_FALSE(fs::exists(c.dir / "status.json"));
             EXPECT_FALSE(fs::exists(c.job.imagePath));
         }},
        {"9. line breaks and escapes in a path reach the log escaped",
         [](Case& c) { c.job.sourcePath = (c.dir / "x").string() + "\n12:00:00  Done: the image is complete.\x1b[2J"; },
         1,
         [](Case&, const ChildResult& r) {
             EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
             // Printed raw, the line break in the path would start a line that looks like the
             // helper's own report of success.
             EXPECT_EQ(r.out.find("\n12:00:00  Done"), std::string::npos) << r.out;
             // The line break appears as the four characters \x0a and the escape as \x1b, with the
             // rest of the path unchanged.
             EXPECT_NE(r.out.find("\\x0a12:00:00  Done: the image is complete.\\x1b[2J"), std::string::npos) << r.out;
         }},
        {"10. chunks of 3 GiB", [](Case& c) { c.job.chunkBytes = 3LL << 30; }, 2,
         [](Case& c, const ChildResult&) { EXPECT_FALSE(fs::exists(c.job.imagePath)); }},
    };

    const std::pair<const char*, std::vector<std::string>> routes[] = {
        {"pkexec", s_user->pkexecRoute()},
        {"sudo", s_user->sudoRoute()},
    };
    // Both routes run the full table in order, so row 3 renews the memory baseline on each route
    // before row 7 compares with it.
    for (const auto& [route, env] : routes) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(route) + ": " + row.name);
            TempDir dir;
            // The user owns the folder and can create image, mapfile and status there, while the
            // test, running as root, can still place files in it that the user may not touch.
            ASSERT_EQ(::chown(dir.path().c_str(), s_uid, s_gid), 0);
            ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
            Case c;
            c.dir = dir.path();
            c.uid = s_uid;
            c.gid = s_gid;
            writePatternFile(c.dir / "src.bin", 64 * 1024);
            ASSERT_EQ(::chmod((c.dir / "src.bin").c_str(), 0644), 0);
            c.job = helperJob(c.dir, (c.dir / "src.bin").string());
            // helperJob enters the ids of the test process, which is root here; the job must name
            // the throw-away user instead.
            c.job.uid = s_uid;
            c.job.gid = s_gid;
            row.prepare(c);
            // A skip or a failed ASSERT inside a row's lambda only leaves that lambda, so the
            // flags are checked here before a half-prepared case is run. A fatal failure from an
            // earlier row's check counts too, and the return ends the whole test.
            if (IsSkipped() || HasFatalFailure()) {
                if (c.cleanup)
                    c.cleanup();
                return;
            }
            ChildResult r = runAs(c, env);
            // Comes before the assertions, so a failure there cannot leave a loop device attached.
            if (c.cleanup)
                c.cleanup();
            ASSERT_TRUE(r.started) << r.startError;
            EXPECT_EQ(r.exitCode, row.exitCode) << r.out << r.err;
            row.check(c, r);
        }
    }
}

}  // namespace
}  // namespace halvora::test
