/*
 * Opens, replaces and reads files with a user's file-system identity, while the surrounding
 * process may be root. Opens by path take that identity from an FsIdentityScope kept to a small
 * block; ownership is then set through giveTo() once the block has ended, because fchown needs the
 * full rights back. Writing a replacement goes through a temp file next to the target, and reading
 * goes through openAs(), a file type check and the bounded readAll().
 */
#include "platform/UserFiles.h"

#include "platform/FsIdentityScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace halvora::platform {

namespace {

void giveTo(const UserId& user, int fd)
{
    // Runs with the full identity again: only root may hand a file over.
    if (runningAsRoot())
        (void)::fchown(fd, user.uid, user.gid);
}

bool writeAll(int fd, std::string_view bytes)
{
    // write() may take only part of the bytes, so the loop goes on from `done`. Empty input
    // succeeds without a call.
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

OpenedFile openAs(const UserId& user, const std::string& path, int flags, mode_t mode)
{
    OpenedFile result;
    {
        FsIdentityScope as(user);
        // O_CLOEXEC keeps the descriptor out of programs started later. The error is read inside
        // the block, before the scope's end can make calls that change errno.
        result.fd = UniqueFd(::open(path.c_str(), flags | O_CLOEXEC, mode));
        if (!result.fd)
            result.error = errno;
    }
    return result;
}

}  // namespace

OpenedFile openForWritingAsUser(const UserId& user, const std::string& path, bool truncate, unsigned mode)
{
    // The mode matters only when O_CREAT makes a new file, and the umask still narrows it. An
    // existing file keeps its mode but is handed to the user as well.
    OpenedFile result = openAs(user, path, O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0), static_cast<mode_t>(mode));
    if (result.fd)
        giveTo(user, result.fd.get());
    return result;
}

OpenedFile openForReadingAsUser(const UserId& user, const std::string& path, bool nonBlocking)
{
    return openAs(user, path, O_RDONLY | (nonBlocking ? O_NONBLOCK : 0), 0);
}

bool replaceFileAsUser(const UserId& user, const std::string& path, std::string_view bytes, bool flush)
{
    const std::string tmp = path + ".tmp";
    UniqueFd fd;
    {
        FsIdentityScope as(user);
        // A stale temp file of a killed run, or a planted one, is removed
        // first; O_EXCL then guarantees the file is our own new one.
        ::unlink(tmp.c_str());
        fd = UniqueFd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    }
    if (!fd)
        return false;
    giveTo(user, fd.get());
    int err = 0;
    // A write() that returns 0 sets no errno. Starting from 0 lets that case be told apart and
    // reported as ENOSPC.
    errno = 0;
    if (!writeAll(fd.get(), bytes))
        err = errno ? errno : ENOSPC;
    else if (flush && ::fsync(fd.get()) != 0)
        err = errno;
    // The close comes before the rename because it can still report a failed write. An earlier
    // error is kept, being nearer to the cause.
    if (int closed = fd.release(); closed != 0 && err == 0)
        err = closed;
    FsIdentityScope as(user);
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        errno = err;
        return false;
    }
    return true;
}

UniqueFd reopenForReading(int node)
{
    const std::string self = "/proc/self/fd/" + std::to_string(node);
    return UniqueFd(::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
}

std::optional<std::string> readAll(int fd, std::size_t limit)
{
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        // The check comes before the append, so `out` never grows past the limit. With a limit of
        // 65536, a file of exactly that size is returned, and one more byte gives none.
        if (out.size() + static_cast<std::size_t>(n) > limit)
            return std::nullopt;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

std::optional<std::string> readFileAsUser(const UserId& user, const std::string& path, std::size_t limit)
{
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader.
    OpenedFile f = openAs(user, path, O_RDONLY | O_NONBLOCK, 0);
    if (!f.fd)
        return std::nullopt;
    struct stat st {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the file
    // read.
    if (::fstat(f.fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return readAll(f.fd.get(), limit);
}

}  // namespace halvora::platform
