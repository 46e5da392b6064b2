#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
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

// A test suite whose tests share one throw-away user; each test skips with
// the reason where none can be made. A derived SetUp calls this one first
// and returns when the test was skipped.
class ThrowAwayUserSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_user = std::make_unique<ThrowAwayUser>(); }
    static void TearDownTestSuite() { s_user.reset(); }
    void SetUp() override
    {
        if (!s_user->unavailableReason().empty())
            GTEST_SKIP() << s_user->unavailableReason();
    }

    static inline std::unique_ptr<ThrowAwayUser> s_user;
};

}  // namespace halvora::test
