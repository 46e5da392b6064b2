/*
 * Runs a FUSE-backed failing disk for tests, with an external server process that is steered
 * through files in one private folder. The constructor writes an empty fault list, starts the tool
 * and reads back the server's pid; afterwards the tests replace the fault file and poll the state
 * file for hung reads. A loop device may be stacked on the presented file. Teardown undoes this
 * from the top down: faults cleared, loop detached, file system unmounted, server ended.
 */
#include "support/FaultDisk.h"

#include "support/RunProcess.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace halvora::test {

namespace {

using namespace std::chrono_literals;

const std::string kFaultdiskExe = HALVORA_FAULTDISK_EXE;

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A reparented server may stay a zombie where nobody reaps it; that counts
// as ended.
bool processRunning(int pid)
{
    // Only ESRCH proves that the process is gone. Another error, such as EPERM, still means that
    // the pid exists.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH))
        return false;
    // The command name stands in parentheses and may itself hold spaces or ")", so the state
    // letter is found from the last ")". In "42 (a) b) Z 1" it is the Z two places after it. An
    // unreadable or short stat counts as running.
    std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

bool isMountPoint(const std::filesystem::path& dir)
{
    std::istringstream mounts(slurp("/proc/self/mounts"));
    std::string device, point, rest;
    while (mounts >> device >> point && std::getline(mounts, rest))
        if (point == dir.string())
            return true;
    return false;
}

}  // namespace

std::string FaultDisk::unavailableReason()
{
    if (::access(kFaultdiskExe.c_str(), X_OK) != 0)
        return "the faultdisk tool was not built (" + kFaultdiskExe + ")";
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return "/dev/fuse is missing or not accessible (no FUSE here)";
    if (!haveProgram("fusermount3"))
        return "fusermount3 is not installed (Debian package fuse3)";
    return {};
}

std::string FaultDisk::loopUnavailableReason()
{
    std::string why = unavailableReason();
    if (!why.empty())
        return why;
    if (::geteuid() != 0)
        return "loop devices need root";
    if (!haveProgram("losetup") || ::access("/dev/loop-control", R_OK | W_OK) != 0)
        return "no loop devices here (losetup or /dev/loop-control missing)";
    return {};
}

// The three paths are built from m_dir, which is declared before them and so exists first. mount()
// runs in the body, after the default member values are set, and may overwrite m_serverPid and
// m_error.
FaultDisk::FaultDisk(const std::filesystem::path& backing)
    : m_mountPoint(m_dir / "mnt"),
      m_config(m_dir / "faults"),
      m_state(m_dir / "state")
{
    m_mounted = mount(backing);
}

FaultDisk::~FaultDisk()
{
    teardown();
}

bool FaultDisk::mount(const std::filesystem::path& backing)
{
    std::error_code ec;
    std::filesystem::create_directory(m_mountPoint, ec);
    // The fault file has to exist before the server is started with its path.
    setFaults({});
    std::filesystem::path pidFile = m_dir / "pid";
    auto r = runProcess({kFaultdiskExe, "--pidfile", pidFile.string(), "--state", m_state.string(), "--log",
                         (m_dir / "log").string(), backing.string(), m_config.string(), m_mountPoint.string()},
                        10s);
    // Read before the result is checked, so that teardown() can also end a server left behind by a
    // failed start. A missing pid file gives 0, which counts as no process.
    m_serverPid = std::atoi(slurp(pidFile).c_str());
    if (!r.started || r.exitCode != 0) {
        m_error = "faultdisk did not mount: " + (r.started ? r.err : r.startError);
        return false;
    }
    return true;
}

std::string FaultDisk::sourcePath() const
{
    return m_loop.empty() ? devicePath().string() : m_loop;
}

void FaultDisk::setFaults(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    // Replaced in one step: the simulator may read it at any moment.
    std::filesystem::path tmp = m_config.string() + ".tmp";
    {
        // The inner scope closes the stream, so the text is written out before the rename puts it
        // in place.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, m_config, ec);
}

int FaultDisk::hungReads() const
{
    std::istringstream in(slurp(m_state));
    std::string word;
    int count = 0;
    // The expected content is like "hung 3". A missing file or another first word gives 0.
    if (in >> word >> count && word == "hung")
        return count;
    return 0;
}

bool FaultDisk::waitForHung(int count, std::chrono::milliseconds limit) const
{
    auto until = std::chrono::steady_clock::now() + limit;
    // The count is tested before the deadline, so reads that already hang satisfy even a limit of
    // zero.
    while (hungReads() < count) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool FaultDisk::attachLoop(int sectorSize)
{
    auto r = runProcess({"losetup", "--read-only", "--sector-size", std::to_string(sectorSize), "--show", "--find",
                         devicePath().string()},
                        20s);
    // With --show, losetup prints the device it chose; the first line is taken without its line
    // feed. m_loop is set only after the checks below, so sourcePath() keeps naming the presented
    // file when attaching fails.
    std::string dev = r.out.substr(0, r.out.find('\n'));
    if (r.exitCode != 0 || !dev.starts_with("/dev/loop")) {
        m_error = "losetup failed: " + r.err;
        return false;
    }
    m_loop = dev;
    return true;
}

void FaultDisk::detachLoop()
{
    if (m_loop.empty())
        return;
    // Detaching is tried up to 20 times, 100 ms apart.
    for (int i = 0; i < 20; ++i) {
        if (runProcess({"losetup", "--detach", m_loop}, 10s).exitCode == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    m_loop.clear();
}

void FaultDisk::unmount()
{
    // A reader that is just ending (an aborted helper) may still hold the
    // file for a moment; after that, a lazy unmount and a signal end it.
    for (int i = 0; i < 10 && isMountPoint(m_mountPoint); ++i) {
        if (runProcess({"fusermount3", "-u", m_mountPoint.string()}, 10s).exitCode == 0)
            break;
        std::this_thread::sleep_for(100ms);
    }
    // The lazy form takes the mount point out of the tree at once, even while a file on it is
    // still open.
    if (isMountPoint(m_mountPoint))
        runProcess({"fusermount3", "-u", "-z", m_mountPoint.string()}, 10s);
    // The server gets a second to end by itself after the unmount, then SIGTERM and three more
    // seconds, and SIGKILL last.
    waitForServerEnd(1s);
    if (processRunning(m_serverPid)) {
        ::kill(m_serverPid, SIGTERM);
        waitForServerEnd(3s);
    }
    if (processRunning(m_serverPid))
        ::kill(m_serverPid, SIGKILL);
}

void FaultDisk::waitForServerEnd(std::chrono::milliseconds limit)
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (processRunning(m_serverPid) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
}

void FaultDisk::teardown()
{
    // A failed mount with a known pid still needs the steps below. The resets at the end make a
    // second call return here.
    if (!m_mounted && m_serverPid <= 0)
        return;
    setFaults({});
    // The loop device holds the presented file open, so it has to go before the unmount.
    detachLoop();
    unmount();
    m_mounted = false;
    m_serverPid = -1;
}

}  // namespace halvora::test
