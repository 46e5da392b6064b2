#include "platform/RootOpener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

namespace halvora::platform {

namespace {

constexpr std::size_t kMaxPath = 4096;
constexpr char kDirect = 'D';
constexpr char kCached = 'C';

// A disk or a partition has its entry in sysfs; other block nodes (a stale
// node, a number no driver owns) do not.
bool isDriveNode(const struct stat& st)
{
    if (!S_ISBLK(st.st_mode))
        return false;
    std::error_code ec;
    return std::filesystem::exists(
        "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)), ec);
}

// Reopens the node behind a descriptor the helper looked up, after seeing
// what it is. Reopening that very inode through /proc leaves no gap in which
// a path could be swapped for another file, and no path is resolved here.
RootOpener::Opened openDrive(int node, bool direct)
{
    struct stat st {};
    if (::fstat(node, &st) != 0 || !isDriveNode(st))
        return {UniqueFd(), EACCES};
    std::string self = "/proc/self/fd/" + std::to_string(node);
    int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (direct ? O_DIRECT : 0);
    UniqueFd fd(::open(self.c_str(), flags));
    if (!fd)
        return {UniqueFd(), errno == EACCES || errno == EPERM ? EACCES : errno};
    struct stat again {};
    if (::fstat(fd.get(), &again) != 0 || !S_ISBLK(again.st_mode) || again.st_rdev != st.st_rdev)
        return {UniqueFd(), EACCES};
    return {std::move(fd), 0};
}

// One message with a payload and at most one descriptor attached.
bool sendWithFd(int socket, const void* data, std::size_t size, int fd)
{
    struct iovec iov {
        const_cast<void*>(data), size
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    for (;;) {
        ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == static_cast<ssize_t>(size);
    }
}

// One message into `data`; its size, or -1 (0 when the peer closed). The
// descriptor that came with it, if any, lands in `fd`.
ssize_t receiveWithFd(int socket, void* data, std::size_t size, UniqueFd& fd)
{
    struct iovec iov {
        data, size
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return n;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c), sizeof received);
            fd = UniqueFd(received);
        }
    return n;
}

}  // namespace

std::unique_ptr<RootOpener> RootOpener::start()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return nullptr;
    pid_t pid = ::fork();
    if (pid < 0) {
        int e = errno;
        ::close(pair[0]);
        ::close(pair[1]);
        errno = e;
        return nullptr;
    }
    if (pid == 0) {
        ::close(pair[0]);
        serve(pair[1]);
    }
    ::close(pair[1]);
    return std::make_unique<RootOpener>(UniqueFd(pair[0]), pid);
}

RootOpener::~RootOpener()
{
    m_socket.release();
    if (m_pid > 0) {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

RootOpener::Opened RootOpener::open(const std::string& path, bool direct)
{
    if (path.empty() || path.size() > kMaxPath || path.find('\0') != std::string::npos)
        return {UniqueFd(), EINVAL};
    UniqueFd node(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!node)
        return {UniqueFd(), errno};
    return open(node.get(), direct);
}

RootOpener::Opened RootOpener::open(int node, bool direct)
{
    std::lock_guard lock(m_mutex);
    const char request = direct ? kDirect : kCached;
    if (!sendWithFd(m_socket.get(), &request, sizeof request, node))
        return {UniqueFd(), EPIPE};
    std::int32_t error = 0;
    UniqueFd fd;
    if (receiveWithFd(m_socket.get(), &error, sizeof error, fd) != static_cast<ssize_t>(sizeof error))
        return {UniqueFd(), EPIPE};
    if (error != 0)
        return {UniqueFd(), error};
    if (!fd)
        return {UniqueFd(), EPIPE};
    return {std::move(fd), 0};
}

std::optional<RootOpener::Opened> RootOpener::openIfBlockDevice(const std::string& path)
{
    UniqueFd node(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!node)
        return Opened{UniqueFd(), errno};
    struct stat st {};
    if (::fstat(node.get(), &st) != 0 || !S_ISBLK(st.st_mode))
        return std::nullopt;
    return open(node.get());
}

void RootOpener::serve(int socket)
{
    // Nothing of the helper stays open here but the socket: not the job,
    // not the log pipe.
    if (socket != 3) {
        if (::dup3(socket, 3, O_CLOEXEC) < 0)
            ::_exit(1);
        socket = 3;
    }
    ::close_range(4, ~0U, 0);
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        if (devNull > 2)
            ::close(devNull);
    }
    for (;;) {
        char request = 0;
        UniqueFd node;
        ssize_t n = receiveWithFd(socket, &request, sizeof request, node);
        if (n <= 0)
            ::_exit(0);
        Opened opened{UniqueFd(), EACCES};
        if (n == 1 && node && (request == kDirect || request == kCached))
            opened = openDrive(node.get(), request == kDirect);
        const std::int32_t error = opened.error;
        if (!sendWithFd(socket, &error, sizeof error, opened.fd.get()))
            ::_exit(0);
    }
}

}  // namespace halvora::platform
