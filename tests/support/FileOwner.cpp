/*
 * Combines uid, gid and the low twelve mode bits, which include setuid, setgid and sticky, for
 * comparison.
 */
#include "support/FileOwner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace halvora::test {

Owner ownerOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777)};
}

}  // namespace halvora::test
