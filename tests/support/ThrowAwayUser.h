#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvora::test {

// A user account made for one test run (useradd, with a group of its own,
// no home, no login) and removed again (userdel) when the owner goes away:
// the hostile local user of the root helper tests.
class ThrowAwayUser {
public:
    ThrowAwayUser();
    ~ThrowAwayUser();
    ThrowAwayUser(const ThrowAwayUser&) = delete;
    ThrowAwayUser& operator=(const ThrowAwayUser&) = delete;

    // Empty when the account exists, else why not (for GTEST_SKIP).
    const std::string& unavailableReason() const { return m_why; }
    std::uint32_t uid() const { return m_uid; }
    std::uint32_t gid() const { return m_gid; }

    // The environment a launcher leaves for a root helper it started for
    // this user: pkexec's PKEXEC_UID, or sudo's SUDO_UID and SUDO_GID (the
    // other launcher's variables emptied).
    std::vector<std::string> pkexecRoute() const;
    std::vector<std::string> sudoRoute() const;

private:
    std::string m_name;
    std::string m_why;
    std::uint32_t m_uid = 0;
    std::uint32_t m_gid = 0;
};

}  // namespace halvora::test
