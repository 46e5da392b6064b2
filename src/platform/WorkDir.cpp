#include "platform/WorkDir.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace halvora::platform {

std::string randomUuid()
{
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

Result<std::string> createWorkDir(const std::string& parent, const std::string& prefix)
{
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec)
        return Error{ec.message(), parent, ec.value()};
    std::string path = (std::filesystem::path(parent) / (prefix + randomUuid())).string();
    if (::mkdir(path.c_str(), 0700) != 0) {
        const int err = errno;
        return Error{std::strerror(err), path, err};
    }
    return path;
}

std::string temporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && *tmp)
        return tmp;
    return "/tmp";
}

bool ownedBy(const std::string& path, std::uint32_t uid)
{
    struct stat st {};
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
