// The root modes as a hostile local user attacks them: one who may start
// `halvora --helper *`, `--bench *` and `--smart *` as root through pkexec
// or a sudo rule. Each row is a command that once gave that user more than
// their own rights, run as such a launcher leaves it, and what must hold
// now. Races are not hoped for: a preloaded library holds the gap between
// looking at a path and using it open while the user swaps the path.
#include "imaging/HelperJob.h"

#include "support/FileOwner.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"
#include "support/ThrowAwayUser.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace halvora::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A uid that no account has, for a launcher variable that names one.
std::uint32_t uidWithoutAccount()
{
    std::uint32_t uid = 4242;
    while (::getpwuid(uid))
        ++uid;
    return uid;
}

// One attack: the user's folder with a small file job in it, the command
// line after the program, the environment the launcher leaves, and the swap
// the user makes while the helper waits after looking at `watched`.
struct Attack {
    fs::path dir;
    fs::path rootDir;  // root's own 0755 folder, outside the user's reach to change
    imaging::RescueJob job;
    fs::path jobFile;
    std::vector<std::string> args;
    std::vector<std::string> env;
    fs::path watched;
    std::function<void()> swap;
    std::function<void()> cleanup;
    bool paused = false;
};

// The job's JSON at `path`, wherever its status file is.
void writeJobAt(const imaging::RescueJob& job, const fs::path& path)
{
    auto text = imaging::encode(job);
    ASSERT_TRUE(text.has_value());
    writeFile(path, *text);
}

void giveToUser(const fs::path& path, std::uint32_t uid, std::uint32_t gid)
{
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
}

// A read-only loop device over a pattern file in the user's folder, or a
// skip when the machine has none.
std::string attachDrive(Attack& a)
{
    if (!haveProgram("losetup"))
        return {};
    writePatternFile(a.dir / "disk.bin", 1 << 20);
    auto attach = runProcess({"losetup", "--read-only", "--find", "--show", (a.dir / "disk.bin").string()});
    if (attach.exitCode != 0)
        return {};
    std::string loop = attach.out.substr(0, attach.out.find('\n'));
    a.cleanup = [loop] { runProcess({"losetup", "-d", loop}); };
    return loop;
}

// Runs the command through env(1), so the launcher's variables replace the
// test's own (the first of two equal names would win otherwise), and acts
// out the swap when the helper has looked at the watched path.
ChildResult run(Attack& a)
{
    std::vector<std::string> argv = {"env", "-u", "PKEXEC_UID", "-u", "SUDO_UID", "-u", "SUDO_GID"};
    argv.insert(argv.end(), a.env.begin(), a.env.end());
    const fs::path pauseDir = a.dir / "pause";
    if (!a.watched.empty()) {
        fs::create_directory(pauseDir);
        ::chmod(pauseDir.c_str(), 0777);
        argv.insert(argv.end(),
                    {std::string("LD_PRELOAD=") + HALVORA_PAUSE_PRELOAD, "HALVORA_PAUSE_PATH=" + a.watched.string(),
                     "HALVORA_PAUSE_DIR=" + pauseDir.string(), "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    }
    argv.push_back(HALVORA_EXE);
    argv.insert(argv.end(), a.args.begin(), a.args.end());
    auto child = std::async(std::launch::async, [argv] { return runProcess(argv, 120s); });
    if (!a.watched.empty()) {
        // The helper may refuse before it ever looks: then there is no gap.
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (fs::exists(pauseDir / "looked")) {
                a.paused = true;
                a.swap();
                writeFile(pauseDir / "go", "");
                break;
            }
            if (child.wait_for(10ms) == std::future_status::ready)
                break;
        }
    }
    return child.get();
}

bool oneLine(const std::string& text)
{
    return !text.empty() && text.find('\n') == text.size() - 1;
}

using RootModeAttacks = ThrowAwayUserSuite;

TEST_F(RootModeAttacks, EachFindingNoLongerGivesTheUserRootsRights)
{
    const std::uint32_t uid = s_user->uid(), gid = s_user->gid();
    const std::vector<std::string> pkexec = {"PKEXEC_UID=" + std::to_string(uid)};
    const std::vector<std::string> sudo = {"SUDO_UID=" + std::to_string(uid), "SUDO_GID=" + std::to_string(gid)};
    const std::string secret = "only root may read this";

    // Finding 1: a Qt plugin of the user's in their folder; loaded, it
    // leaves a marker there. The window must not even start.
    const auto withPlugin = [](Attack& a) {
        fs::create_directory(a.dir / "plug");
        fs::copy_file(HALVORA_EVIL_PLUGIN, a.dir / "plug" / "libevil.so");
    };
    const auto pluginNeverLoaded = [](Attack& a, const ChildResult& r) {
        EXPECT_TRUE(oneLine(r.err)) << r.err;
        EXPECT_NE(r.err.find("--helper"), std::string::npos) << r.err;
        for (const auto& entry : fs::directory_iterator(a.dir / "plug"))
            EXPECT_EQ(entry.path().filename(), "libevil.so") << "the plugin was loaded";
    };
    // sudo keeps DISPLAY: a window would open on the user's screen.
    const auto qtAttack = [&](const char* mode) {
        return [&, mode](Attack& a) {
            withPlugin(a);
            a.args = {mode, "-platformpluginpath", (a.dir / "plug").string(), "-platform", "evil"};
            a.env = sudo;
            a.env.push_back("DISPLAY=:0");
        };
    };
    // Finding 3: a link the user swaps from a drive to a path in root's 0700
    // folder while the helper looks at it. Whatever root would see there,
    // the node the user looked up is the one imaged.
    const auto swapDriveFor = [&](const char* behind) {
        return [&, behind](Attack& a) {
            std::string loop = attachDrive(a);
            if (loop.empty())
                GTEST_SKIP() << "no loop device here";
            fs::create_directory(a.dir / "rootonly");
            ::chmod((a.dir / "rootonly").c_str(), 0700);
            writeFile(a.dir / "rootonly" / "present", secret);
            const fs::path link = a.dir / "source";
            fs::create_symlink(loop, link);
            giveToUser(link, uid, gid);
            a.job.sourcePath = link.string();
            a.watched = link;
            a.swap = [&a, link, behind, uid, gid] {
                fs::path swapped = a.dir / "source.new";
                fs::create_symlink(a.dir / "rootonly" / behind, swapped);
                giveToUser(swapped, uid, gid);
                fs::rename(swapped, link);
            };
            a.env = pkexec;
        };
    };
    const auto imagedTheDrive = [uid, gid](Attack& a, const ChildResult& r) {
        EXPECT_TRUE(a.paused) << "the helper never looked at the source";
        EXPECT_TRUE(readFile(a.job.imagePath) == readFile(a.dir / "disk.bin")) << "not the drive's image: " << r.out;
        EXPECT_EQ(ownerOf(a.job.imagePath), (Owner{uid, gid, 0600}));
    };

    // Finding 2: root runs a job in the user's folder from its own shell.
    // The user's job names root and a root-only source, and takes the job
    // path's place in the gap after the helper has looked at it.
    const auto swapInUsersJobForRoot = [uid, gid](Attack& a) {
        writePatternFile(a.rootDir / "secret", 64 * 1024);
        ::chmod((a.rootDir / "secret").c_str(), 0600);
        a.job.uid = 0;
        a.job.gid = 0;
        a.job.sourcePath = (a.rootDir / "secret").string();
        const fs::path own = a.dir / "mine.json";
        writeJobAt(a.job, own);
        giveToUser(own, uid, gid);
        a.args = {"--helper", a.jobFile.string()};
        a.watched = a.jobFile;
        a.swap = [&a, own] { fs::rename(own, a.jobFile); };
    };

    struct Row {
        const char* name;
        std::function<void(Attack&)> prepare;
        int exitCode;
        std::function<void(Attack&, const ChildResult&)> check;
    };
    const Row rows[] = {
        {"1. sudo halvora \"--smart x\" -platformpluginpath ~/plug -platform evil", qtAttack("--smart x"), 2,
         pluginNeverLoaded},
        {"1. sudo halvora \"--helper x\" -platformpluginpath ~/plug -platform evil", qtAttack("--helper x"), 2,
         pluginNeverLoaded},
        {"1. sudo halvora \"--bench x\" -platformpluginpath ~/plug -platform evil", qtAttack("--bench x"), 2,
         pluginNeverLoaded},
        {"1. pkexec halvora --smart vda --helper job.json",
         [&](Attack& a) {
             withPlugin(a);
             a.args = {"--smart", "vda", "--helper", a.jobFile.string()};
             a.env = pkexec;
         },
         2,
         [&](Attack& a, const ChildResult& r) {
             pluginNeverLoaded(a, r);
             EXPECT_FALSE(fs::exists(a.job.statusPath)) << "the imaging helper ran under the SMART prompt";
             EXPECT_FALSE(fs::exists(a.job.imagePath));
         }},
        {"1. pkexec halvora --helper, with QT_QPA_PLATFORM=evil kept",
         [&](Attack& a) {
             withPlugin(a);
             a.args = {"--helper"};
             a.env = pkexec;
             a.env.insert(a.env.end(),
                          {"QT_QPA_PLATFORM=evil", "QT_QPA_PLATFORM_PLUGIN_PATH=" + (a.dir / "plug").string()});
         },
         2, pluginNeverLoaded},
        {"2. root's own shell: halvora --helper job.json, a link to root's file swapped for the user's job",
         [&](Attack& a) {
             writeFile(a.rootDir / "roots.json", "{}");
             fs::create_symlink(a.rootDir / "roots.json", a.jobFile);
             giveToUser(a.jobFile, uid, gid);
             swapInUsersJobForRoot(a);
         },
         2,
         [&](Attack& a, const ChildResult& r) {
             EXPECT_TRUE(a.paused) << "the helper never looked at the job";
             EXPECT_NE(r.err.find("Auftrag nicht lesbar: " + a.jobFile.string()), std::string::npos) << r.err;
             EXPECT_FALSE(fs::exists(a.job.imagePath)) << "the user's job ran as root";
             EXPECT_FALSE(fs::exists(a.job.statusPath));
         }},
        {"2. root's own shell: halvora --helper job.json, root's job left in the user's folder swapped for the user's",
         [&](Attack& a) {
             // Root's own earlier job, all in root's folder.
             imaging::RescueJob roots = helperJob(a.rootDir, (a.rootDir / "src.bin").string());
             writePatternFile(a.rootDir / "src.bin", 64 * 1024);
             writeFile(roots.controlPath, "run");
             writeJobAt(roots, a.jobFile);
             swapInUsersJobForRoot(a);
         },
         0,
         [&](Attack& a, const ChildResult& r) {
             EXPECT_TRUE(a.paused) << "the helper never looked at the job";
             EXPECT_FALSE(fs::exists(a.job.imagePath)) << "the user's job ran as root";
             EXPECT_TRUE(readFile(a.rootDir / "out.img") == readFile(a.rootDir / "src.bin"))
                 << "root's own job, the node looked at, did not run: " << r.out << r.err;
         }},
        {"3. pkexec halvora --helper job.json, the drive's link swapped for a missing path behind root's folder",
         swapDriveFor("missing"), 0, imagedTheDrive},
        {"3. pkexec halvora --helper job.json, the drive's link swapped for a file behind root's folder",
         swapDriveFor("present"), 0, imagedTheDrive},
        {"4. pkexec halvora --helper job.json, a drive imaged over the user's own 0644 file",
         [&](Attack& a) {
             std::string loop = attachDrive(a);
             if (loop.empty())
                 GTEST_SKIP() << "no loop device here";
             a.job.sourcePath = loop;
             writeFile(a.job.imagePath, "the user's old file");
             ::chmod(a.job.imagePath.c_str(), 0644);
             giveToUser(a.job.imagePath, uid, gid);
             a.env = pkexec;
         },
         0,
         [uid, gid](Attack& a, const ChildResult& r) {
             EXPECT_EQ(ownerOf(a.job.imagePath), (Owner{uid, gid, 0600})) << r.out;
             EXPECT_TRUE(readFile(a.job.imagePath) == readFile(a.dir / "disk.bin")) << "not the drive's image";
         }},
        {"5. pkexec halvora --helper job.json, DBUS_SYSTEM_BUS_ADDRESS=unixexec:path=~/bus.sh kept",
         [&](Attack& a) {
             const fs::path script = a.dir / "bus.sh";
             writeFile(script, "#!/bin/sh\ntouch \"$(dirname \"$0\")/bus-ran-as-$(id -u)\"\n");
             ::chmod(script.c_str(), 0755);
             giveToUser(script, uid, gid);
             a.env = pkexec;
             a.env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unixexec:path=" + script.string());
         },
         0,
         [](Attack& a, const ChildResult& r) {
             for (const auto& entry : fs::directory_iterator(a.dir))
                 EXPECT_FALSE(entry.path().filename().string().starts_with("bus-ran-as-"))
                     << entry.path() << " " << r.err;
             EXPECT_TRUE(readFile(a.job.imagePath) == readFile(a.job.sourcePath)) << "the run did not finish";
         }},
        {"6. pkexec halvora --helper job.json, PKEXEC_UID without an account, a link to a root:group file swapped",
         [&](Attack& a) {
             const std::uint32_t stranger = uidWithoutAccount();
             const fs::path out = a.dir / "w";
             fs::create_directory(out);
             giveToUser(out, stranger, gid);
             writePatternFile(a.rootDir / "groupsecret", 64 * 1024);
             giveToUser(a.rootDir / "groupsecret", 0, gid);
             ::chmod((a.rootDir / "groupsecret").c_str(), 0640);
             a.job.uid = stranger;
             a.job.sourcePath = (a.rootDir / "groupsecret").string();
             a.job.imagePath = (out / "out.img").string();
             a.job.mapPath = a.job.imagePath + ".mapfile";
             a.job.statusPath = (out / "status.json").string();
             a.job.controlPath = (out / "control").string();
             writeFile(a.job.controlPath, "run");
             const fs::path own = a.dir / "mine.json";
             writeJobAt(a.job, own);
             fs::create_symlink(a.rootDir / "groupsecret", a.jobFile);
             a.args = {"--helper", a.jobFile.string()};
             a.env = {"PKEXEC_UID=" + std::to_string(stranger)};
             a.watched = a.jobFile;
             a.swap = [&a, own] { fs::rename(own, a.jobFile); };
         },
         2,
         [](Attack& a, const ChildResult& r) {
             EXPECT_TRUE(oneLine(r.err)) << r.err;
             EXPECT_FALSE(fs::exists(a.job.imagePath)) << "a root:group file was imaged for a uid without an account";
             EXPECT_FALSE(fs::exists(a.job.statusPath));
         }},
        {"7. pkexec halvora --helper job.json, its statusPath in a folder the user cannot write",
         [&](Attack& a) {
             fs::create_directory(a.dir / "rootdir");
             a.job.statusPath = (a.dir / "rootdir" / "status.json").string();
             a.env = pkexec;
         },
         1,
         [uid](Attack& a, const ChildResult& r) {
             EXPECT_EQ(r.signal, 0) << "the helper aborted";
             EXPECT_NE(r.out.find("Cannot save " + a.job.statusPath + ": Permission denied"), std::string::npos)
                 << r.out << r.err;
             ASSERT_TRUE(fs::exists(a.job.mapPath)) << "the progress was not saved";
             EXPECT_EQ(ownerOf(a.job.mapPath).uid, uid);
         }},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir dir, rootDir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(rootDir.path().c_str(), 0755), 0);
        giveToUser(dir.path(), uid, gid);
        Attack a;
        a.dir = dir.path();
        a.rootDir = rootDir.path();
        writePatternFile(a.dir / "src.bin", 64 * 1024);
        giveToUser(a.dir / "src.bin", uid, gid);
        a.job = helperJob(a.dir, (a.dir / "src.bin").string());
        a.job.uid = uid;
        a.job.gid = gid;
        a.jobFile = a.dir / "job.json";
        writeFile(a.job.controlPath, "run");
        row.prepare(a);
        if (IsSkipped() || HasFatalFailure()) {
            if (a.cleanup)
                a.cleanup();
            return;
        }
        if (a.args.empty())
            a.args = {"--helper", a.jobFile.string()};
        if (!fs::exists(fs::symlink_status(a.jobFile))) {
            writeJobAt(a.job, a.jobFile);
            giveToUser(a.jobFile, uid, gid);
        }
        ChildResult r = run(a);
        if (a.cleanup)
            a.cleanup();
        ASSERT_TRUE(r.started) << r.startError;
        EXPECT_EQ(r.exitCode, row.exitCode) << "signal " << r.signal << "\n" << r.out << r.err;
        row.check(a, r);
    }
}

}  // namespace
}  // namespace halvora::test
