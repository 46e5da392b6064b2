/*
 * Creates private work folders and answers small questions about ownership and the process's real
 * ids.
 */
#include "platform/WorkDir.h"

#include "platform/Uuid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halvora::platform {

Result<std::string> createWorkDir(const std::string& parent, const std::string& prefix)
{
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return Error{ec.message(), parent, ec.value()};
    std::string path = (std::filesystem::path(parent) / (prefix + newUuid())).string();
    // mkdir() fails with EEXIST on an existing folder, where create_directories() would accept it,
    // so success proves the folder is new.
    if (::mkdir(path.c_str(), 0700) != 0) {
        // errno is saved first, as building the error can change it.
        const int err = errno;
        return Error{std::strerror(err), path, err};
    }
    return path;
}

std::string temporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmp && *tmp)
        return tmp;
    return "/tmp";
}

bool ownedBy(const std::string& path, std::uint32_t uid)
{
    struct stat st {};
    // lstat() looks at the link itself, so a link can't borrow the owner of its target.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    return st.st_uid == uid;
}

std::uint32_t realUserId()
{
    return ::getuid();
}

std::uint32_t realGroupId()
{
    return ::getgid();
}

}  // namespace halvora::platform
