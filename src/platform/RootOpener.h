#pragma once

#include "platform/UniqueFd.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace halvora::platform {

// The one thing a root helper still does as root once it has dropped to its
// user: opening a drive for reading. A small process forked while the
// helper is still root waits on a socket pair. It never resolves a path: the
// helper looks the path up itself, with its user's rights (O_PATH), and
// hands that descriptor over (SCM_RIGHTS). The opener reopens that very
// node read-only (with O_NOCTTY, and O_DIRECT when asked) only when it is
// the block device node of a disk or partition, and hands the new
// descriptor back. It opens nothing else: no character device, no regular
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

    // Looks `path` up with this process's own rights and asks the opener
    // for the node found. The lookup's errno when it fails (what the user
    // may know anyway); EACCES for every refusal, so the answer never tells
    // what root sees behind the path; the reopen's errno when the node
    // itself fails (a drive gone); EPIPE when the opener is gone. Safe to
    // call from several threads.
    Opened open(const std::string& path, bool direct = false);
    // The same for a node already looked up (an O_PATH descriptor will do).
    Opened open(int node, bool direct = false);
    // For a source that may be a drive or a file: looks `path` up with this
    // process's own rights; none when what it finds is no block device (the
    // caller then opens the path itself), else open() of that very node.
    // The lookup's errno when it fails.
    std::optional<Opened> openIfBlockDevice(const std::string& path);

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
