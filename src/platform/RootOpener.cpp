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

// Opens the path only after seeing what it is: O_PATH looks without opening
// the node itself, and reopening that very inode through /proc leaves no gap
// in which the path could be swapped for another file.
RootOpener::Opened openDrive(const std::string& path, bool direct)
{
    UniqueFd look(::open(path.c_str(), O_PATH | O_CLOEXEC));
    if (!look)
        return {UniqueFd(), errno};
    struct stat st {};
    if (::fstat(look.get(), &st) != 0 || !isDriveNode(st))
        return {UniqueFd(), EACCES};
    std::string self = "/proc/self/fd/" + std::to_string(look.get());
    int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC | (direct ? O_DIRECT : 0);
    UniqueFd fd(::open(self.c_str(), flags));
    if (!fd)
        return {UniqueFd(), errno};
    struct stat again {};
    if (::fstat(fd.get(), &again) != 0 || !S_ISBLK(again.st_mode) || again.st_rdev != st.st_rdev)
        return {UniqueFd(), EACCES};
    return {std::move(fd), 0};
}

bool sendReply(int socket, std::int32_t error, int fd)
{
    struct iovec iov {
        &error, sizeof error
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
        return n == static_cast<ssize_t>(sizeof error);
    }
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
    std::lock_guard lock(m_mutex);
    std::string request(1, direct ? kDirect : kCached);
    request += path;
    ssize_t sent;
    do {
        sent = ::send(m_socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(request.size()))
        return {UniqueFd(), EPIPE};

    std::int32_t error = 0;
    struct iovec iov {
        &error, sizeof error
    };
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(m_socket.get(), &msg, MSG_CMSG_CLOEXEC);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof error))
        return {UniqueFd(), EPIPE};
    UniqueFd fd;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c), sizeof received);
            fd = UniqueFd(received);
        }
    if (error != 0)
        return {UniqueFd(), error};
    if (!fd)
        return {UniqueFd(), EPIPE};
    return {std::move(fd), 0};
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
    char request[kMaxPath + 2];
    for (;;) {
        ssize_t n = ::recv(socket, request, sizeof request, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ::_exit(0);
        std::string path(request + 1, static_cast<std::size_t>(n) - 1);
        Opened opened{UniqueFd(), EINVAL};
        if ((request[0] == kDirect || request[0] == kCached) && !path.empty() && path.size() <= kMaxPath &&
            path.find('\0') == std::string::npos)
            opened = openDrive(path, request[0] == kDirect);
        if (!sendReply(socket, opened.error, opened.fd.get()))
            ::_exit(0);
    }
}

}  // namespace halvora::platform
