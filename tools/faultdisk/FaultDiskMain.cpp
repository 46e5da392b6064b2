// faultdisk: presents a backing file read-only as one file of a FUSE file
// system and makes its reads fail, stall, hang or vanish as a small
// configuration file says. The configuration is read again for every request,
// so a test steers the "drive" while a reader is working on it.
//
//   faultdisk [--name NAME] [--pidfile PATH] [--state PATH] [--log PATH]
//             [--max-read BYTES] [--foreground] BACKING CONFIG MOUNTPOINT
//
// Without --foreground it returns once the file system is mounted and keeps
// serving in the background; --pidfile names the server's process id.
// --state is rewritten with "hung <n>" whenever the number of hung reads
// changes. Unmount with "fusermount3 -u MOUNTPOINT" or SIGTERM.

#include "FaultRules.h"

#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace halvora::faultdisk {

namespace {

constexpr fuse_ino_t kFileIno = 2;
constexpr auto kPollStep = std::chrono::milliseconds(20);
constexpr unsigned kMaxThreads = 512;

struct Options {
    std::string name = "disk";
    std::string backing;
    std::string config;
    std::string mountpoint;
    std::string pidfile;
    std::string state;
    std::string log;
    std::string maxRead;
    bool foreground = false;
};

class FaultDisk {
public:
    explicit FaultDisk(Options options) : m_options(std::move(options)) {}

    bool openBacking()
    {
        m_backingFd = ::open(m_options.backing.c_str(), O_RDONLY | O_CLOEXEC);
        return m_backingFd >= 0;
    }
    const Options& options() const { return m_options; }
    void setSession(fuse_session* se) { m_session = se; }

    void lookup(fuse_req_t req, fuse_ino_t parent, const char* name);
    void getattr(fuse_req_t req, fuse_ino_t ino);
    void open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi);
    void read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off);
    void readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off);

private:
    // The current configuration; the counters and the vanished marks of lines
    // that are no longer there are dropped, so re-adding a line re-arms it.
    // Never null.
    std::shared_ptr<const FaultConfig> load();
    bool driveGone(const FaultConfig& config);
    // Takes one use of a counted rule; false when its count is used up.
    bool takeUse(const FaultRule& rule);
    // Blocks while the hang rule `key` is in force. False when the request was
    // interrupted or the file system is going away.
    bool waitWhileHung(fuse_req_t req, const std::string& key);
    bool sleepFor(fuse_req_t req, std::chrono::milliseconds delay);
    // Applies hang, vanish and gone; an error number to answer with, or 0.
    int passGate(fuse_req_t req, std::uint64_t off, std::uint64_t len);
    int injectedError(const FaultConfig& config, std::uint64_t off, std::uint64_t len);
    void changeHung(int delta);
    bool fileStat(struct stat& st) const;

    Options m_options;
    int m_backingFd = -1;
    fuse_session* m_session = nullptr;
    std::mutex m_mutex;
    std::map<std::string, std::int64_t> m_uses;
    std::set<std::string> m_vanished;
    struct ConfigStamp {
        bool present = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        time_t sec = 0;
        long nsec = 0;
        bool operator==(const ConfigStamp&) const = default;
    };
    ConfigStamp m_stamp;
    std::shared_ptr<const FaultConfig> m_parsed;
    int m_hung = 0;
};

FaultDisk* g_disk = nullptr;

std::string readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::shared_ptr<const FaultConfig> FaultDisk::load()
{
    // Looked at on every request; parsed again only when the file changed
    // (a rewrite through rename always gives a new inode), so a thousand
    // fault lines cost nothing per read.
    struct stat st {};
    bool present = ::stat(m_options.config.c_str(), &st) == 0;
    ConfigStamp stamp{present, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    std::lock_guard lock(m_mutex);
    if (!m_parsed || !(stamp == m_stamp)) {
        m_parsed = std::make_shared<const FaultConfig>(present ? parseFaultConfig(readWhole(m_options.config))
                                                               : FaultConfig{});
        m_stamp = stamp;
        const FaultConfig& config = *m_parsed;
        std::erase_if(m_uses, [&](const auto& kv) { return !config.hasKey(kv.first); });
        std::erase_if(m_vanished, [&](const std::string& key) { return !config.hasKey(key); });
    }
    return m_parsed;
}

bool FaultDisk::driveGone(const FaultConfig& config)
{
    if (config.gone)
        return true;
    std::lock_guard lock(m_mutex);
    return !m_vanished.empty();
}

bool FaultDisk::takeUse(const FaultRule& rule)
{
    if (rule.amount < 0)
        return true;
    std::lock_guard lock(m_mutex);
    std::int64_t& used = m_uses[rule.key];
    if (used >= rule.amount)
        return false;
    ++used;
    return true;
}

void FaultDisk::changeHung(int delta)
{
    std::lock_guard lock(m_mutex);
    m_hung += delta;
    if (m_options.state.empty())
        return;
    // Written through a temporary file so a reader never sees half a line.
    std::string tmp = m_options.state + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fprintf(f, "hung %d\n", m_hung);
        std::fclose(f);
        std::rename(tmp.c_str(), m_options.state.c_str());
    }
}

bool FaultDisk::waitWhileHung(fuse_req_t req, const std::string& key)
{
    changeHung(1);
    bool released = false;
    for (;;) {
        if (fuse_req_interrupted(req) || fuse_session_exited(m_session))
            break;
        auto config = load();
        if (config->release || !config->hasKey(key)) {
            released = true;
            break;
        }
        std::this_thread::sleep_for(kPollStep);
    }
    changeHung(-1);
    return released;
}

bool FaultDisk::sleepFor(fuse_req_t req, std::chrono::milliseconds delay)
{
    auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if (fuse_req_interrupted(req) || fuse_session_exited(m_session))
            return false;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kPollStep, until - std::chrono::steady_clock::now()));
    }
    return true;
}

int FaultDisk::passGate(fuse_req_t req, std::uint64_t off, std::uint64_t len)
{
    // A released hang lets the request look at the configuration afresh: it
    // may have gained other faults meanwhile.
    for (;;) {
        auto loaded = load();
        const FaultConfig& config = *loaded;
        if (driveGone(config))
            return ENXIO;
        const FaultRule* hang = nullptr;
        for (const auto& rule : config.rules) {
            if (!rule.overlaps(off, len))
                continue;
            if (rule.kind == FaultRule::Kind::Vanish) {
                std::lock_guard lock(m_mutex);
                m_vanished.insert(rule.key);
                return ENXIO;
            }
            if (!hang && rule.kind == FaultRule::Kind::Hang && !config.release && takeUse(rule))
                hang = &rule;
        }
        if (!hang)
            return 0;
        if (!waitWhileHung(req, hang->key))
            return EINTR;
    }
}

int FaultDisk::injectedError(const FaultConfig& config, std::uint64_t off, std::uint64_t len)
{
    int error = 0;
    for (const auto& rule : config.rules) {
        if (!rule.overlaps(off, len))
            continue;
        if (rule.kind == FaultRule::Kind::Eio)
            error = EIO;
        // Every overlapping flaky rule uses up one failure, as separate weak
        // sectors in one request would.
        else if (rule.kind == FaultRule::Kind::Flaky && takeUse(rule))
            error = EIO;
    }
    return error;
}

bool FaultDisk::fileStat(struct stat& st) const
{
    struct stat backing {};
    if (::fstat(m_backingFd, &backing) != 0)
        return false;
    st = {};
    st.st_ino = kFileIno;
    st.st_mode = S_IFREG | 0444;
    st.st_nlink = 1;
    st.st_size = backing.st_size;
    st.st_blksize = 4096;
    st.st_blocks = backing.st_blocks;
    st.st_mtim = backing.st_mtim;
    return true;
}

void FaultDisk::lookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    fuse_entry_param e{};
    if (parent != FUSE_ROOT_ID || m_options.name != name || driveGone(*load()) || !fileStat(e.attr)) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    // No caching of names or sizes: a vanished drive must vanish at once.
    e.ino = kFileIno;
    e.attr_timeout = 0;
    e.entry_timeout = 0;
    fuse_reply_entry(req, &e);
}

void FaultDisk::getattr(fuse_req_t req, fuse_ino_t ino)
{
    struct stat st {};
    if (ino == FUSE_ROOT_ID) {
        st.st_ino = FUSE_ROOT_ID;
        st.st_mode = S_IFDIR | 0555;
        st.st_nlink = 2;
        fuse_reply_attr(req, &st, 0);
        return;
    }
    if (ino != kFileIno) {
        fuse_reply_err(req, ENOENT);
        return;
    }
    if (driveGone(*load())) {
        fuse_reply_err(req, ENXIO);
        return;
    }
    if (!fileStat(st)) {
        fuse_reply_err(req, EIO);
        return;
    }
    fuse_reply_attr(req, &st, 0);
}

void FaultDisk::open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino != kFileIno) {
        fuse_reply_err(req, EISDIR);
        return;
    }
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    if (driveGone(*load())) {
        fuse_reply_err(req, ENXIO);
        return;
    }
    // Every read must reach us at the caller's offset: no page cache.
    fi->direct_io = 1;
    fi->keep_cache = 0;
    fuse_reply_open(req, fi);
}

void FaultDisk::read(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off)
{
    if (ino != kFileIno || off < 0) {
        fuse_reply_err(req, EINVAL);
        return;
    }
    const auto uoff = static_cast<std::uint64_t>(off);
    if (int gate = passGate(req, uoff, size)) {
        fuse_reply_err(req, gate);
        return;
    }
    auto loaded = load();
    const FaultConfig& config = *loaded;
    std::int64_t delayMs = 0;
    for (const auto& rule : config.rules)
        if (rule.kind == FaultRule::Kind::Slow && rule.overlaps(uoff, size))
            delayMs += rule.amount;
    if (delayMs > 0 && !sleepFor(req, std::chrono::milliseconds(delayMs))) {
        fuse_reply_err(req, EINTR);
        return;
    }
    if (int error = injectedError(config, uoff, size)) {
        fuse_reply_err(req, error);
        return;
    }
    std::vector<char> buf(size);
    ssize_t n;
    do {
        n = ::pread(m_backingFd, buf.data(), size, off);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_buf(req, buf.data(), static_cast<size_t>(n));
}

void FaultDisk::readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off)
{
    if (ino != FUSE_ROOT_ID) {
        fuse_reply_err(req, ENOTDIR);
        return;
    }
    struct Entry {
        std::string name;
        fuse_ino_t ino;
        mode_t mode;
    };
    std::vector<Entry> entries{{".", FUSE_ROOT_ID, S_IFDIR}, {"..", FUSE_ROOT_ID, S_IFDIR}};
    if (!driveGone(*load()))
        entries.push_back({m_options.name, kFileIno, S_IFREG});
    std::vector<char> buf(size);
    size_t used = 0;
    for (size_t i = static_cast<size_t>(off); i < entries.size(); ++i) {
        struct stat st {};
        st.st_ino = entries[i].ino;
        st.st_mode = entries[i].mode;
        size_t need = fuse_add_direntry(req, buf.data() + used, size - used, entries[i].name.c_str(), &st,
                                        static_cast<off_t>(i + 1));
        if (need > size - used)
            break;
        used += need;
    }
    fuse_reply_buf(req, buf.data(), used);
}

void opLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    g_disk->lookup(req, parent, name);
}
void opGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*)
{
    g_disk->getattr(req, ino);
}
void opOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    g_disk->open(req, ino, fi);
}
void opRead(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    g_disk->read(req, ino, size, off);
}
void opReaddir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t off, fuse_file_info*)
{
    g_disk->readdir(req, ino, size, off);
}
void opRelease(fuse_req_t req, fuse_ino_t, fuse_file_info*)
{
    fuse_reply_err(req, 0);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: faultdisk [--name NAME] [--pidfile PATH] [--state PATH] [--log PATH]\n"
                 "                 [--max-read BYTES] [--foreground] BACKING CONFIG MOUNTPOINT\n");
    return 2;
}

bool parseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string* target = nullptr;
        if (a == "--name")
            target = &o.name;
        else if (a == "--pidfile")
            target = &o.pidfile;
        else if (a == "--state")
            target = &o.state;
        else if (a == "--log")
            target = &o.log;
        else if (a == "--max-read")
            target = &o.maxRead;
        else if (a == "--foreground") {
            o.foreground = true;
            continue;
        } else if (a.starts_with("--"))
            return false;
        else {
            positional.push_back(a);
            continue;
        }
        if (++i >= argc)
            return false;
        *target = argv[i];
    }
    if (positional.size() != 3 || o.name.empty() || o.name.find('/') != std::string::npos)
        return false;
    o.backing = positional[0];
    o.config = positional[1];
    o.mountpoint = positional[2];
    return o.maxRead.empty() || o.maxRead.find_first_not_of("0123456789") == std::string::npos;
}

void writePid(const std::string& path, pid_t pid)
{
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::trunc);
    out << pid << "\n";
}

// Leaves the caller once the mount stands; the server goes on in a child
// that no longer holds the caller's terminal or pipes.
bool detach(const Options& o)
{
    pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child > 0) {
        writePid(o.pidfile, child);
        std::_Exit(0);
    }
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    int err = o.log.empty() ? null : ::open(o.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err >= 0 ? err : null, 2);
    if (null > 2)
        ::close(null);
    if (err > 2 && err != null)
        ::close(err);
    return true;
}

int serve(fuse_session* se)
{
    fuse_loop_config* loop = fuse_loop_cfg_create();
    // Hung reads each keep a worker; the default of 10 would freeze the mount.
    fuse_loop_cfg_set_max_threads(loop, kMaxThreads);
    int rc = fuse_session_loop_mt(se, loop);
    fuse_loop_cfg_destroy(loop);
    return rc;
}

}  // namespace

int run(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options))
        return usage();
    FaultDisk disk(options);
    if (!disk.openBacking()) {
        std::fprintf(stderr, "faultdisk: cannot open %s: %s\n", options.backing.c_str(), std::strerror(errno));
        return 1;
    }
    g_disk = &disk;

    fuse_lowlevel_ops ops{};
    ops.lookup = opLookup;
    ops.getattr = opGetattr;
    ops.open = opOpen;
    ops.read = opRead;
    ops.release = opRelease;
    ops.readdir = opReaddir;

    std::string mountOptions = "ro,fsname=faultdisk,subtype=faultdisk";
    if (!options.maxRead.empty())
        mountOptions += ",max_read=" + options.maxRead;
    std::vector<std::string> args = {"faultdisk", "-o", mountOptions};
    std::vector<char*> argp;
    for (auto& a : args)
        argp.push_back(a.data());
    fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(argp.size()), argp.data());

    fuse_session* se = fuse_session_new(&fargs, &ops, sizeof ops, nullptr);
    if (!se)
        return 1;
    disk.setSession(se);
    int rc = 1;
    if (fuse_set_signal_handlers(se) == 0) {
        if (fuse_session_mount(se, options.mountpoint.c_str()) == 0) {
            if (options.foreground)
                writePid(options.pidfile, ::getpid());
            if (options.foreground || detach(options))
                rc = serve(se) == 0 ? 0 : 1;
            fuse_session_unmount(se);
        }
        fuse_remove_signal_handlers(se);
    }
    fuse_session_destroy(se);
    return rc;
}

}  // namespace halvora::faultdisk

int main(int argc, char** argv)
{
    return halvora::faultdisk::run(argc, argv);
}
