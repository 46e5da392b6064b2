#pragma once

#include "platform/UniqueFd.h"

#include <memory>
#include <mutex>
#include <string>

namespace halvora::platform {

// The one thing a root helper still does as root once it has dropped to its
// user: opening a drive for reading. A small process forked while the
// helper is still root waits on a socket pair; asked for a path, it opens it
// read-only (with O_NOCTTY, and O_DIRECT when asked) only when it is the
// block device node of a disk or partition, and hands the descriptor back
// (SCM_RIGHTS). It opens nothing else: no character device, no regular
// file, no folder. It ends when the helper closes its end or exits.
class RootOpener {
public:
    struct Opened {
        UniqueFd fd;
        int error = 0;  // errno of the refused or failed open
    };

    // Forks the opener; call as root before dropping. None when the socket
    // pair or the fork fails (errno tells why).
    static std::unique_ptr<RootOpener> start();

    RootOpener(const RootOpener&) = delete;
    RootOpener& operator=(const RootOpener&) = delete;
    // Closes the socket, which ends the opener, and reaps it.
    ~RootOpener();

    // Asks the opener for `path`. EACCES when it is no block device node of
    // a disk or partition; the open's own errno when that failed; EPIPE when
    // the opener is gone. Safe to call from several threads.
    Opened open(const std::string& path, bool direct = false);

    // The opener's process id (for tests).
    int pid() const { return m_pid; }

    // The parent's end of a started opener; start() makes it.
    RootOpener(UniqueFd socket, int pid) : m_socket(std::move(socket)), m_pid(pid) {}

private:
    [[noreturn]] static void serve(int socket);

    UniqueFd m_socket;
    int m_pid = -1;
    std::mutex m_mutex;
};

}  // namespace halvora::platform
