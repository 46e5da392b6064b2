/*
 * Creates a system account with useradd, keeps its ids and deletes it with userdel at the end. The
 * two route methods turn those ids into the environment entries that pkexec or sudo would leave.
 */
#include "support/ThrowAwayUser.h"

#include "support/RunProcess.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>

namespace halvora::test {

ThrowAwayUser::ThrowAwayUser()
{
    if (::geteuid() != 0) {
        m_why = "needs the tests to run as root";
        return;
    }
    if (!haveProgram("useradd") || !haveProgram("userdel")) {
        m_why = "useradd or userdel is missing";
        return;
    }
    static std::atomic<int> serial{0};
    // The pid separates test processes running side by side, the serial number separates users
    // within one, as in "hlvrt4711x0".
    m_name = "hlvrt" + std::to_string(::getpid()) + "x" + std::to_string(serial++);
    auto r = runProcess({"useradd", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", m_name});
    struct passwd* pw = r.exitCode == 0 ? ::getpwnam(m_name.c_str()) : nullptr;
    if (!pw || pw->pw_uid == 0) {
        m_why = "useradd could not make a throw-away user: " + r.err;
        // The name is kept when useradd succeeded but the lookup did not, so the destructor still
        // removes the account.
        if (r.exitCode != 0)
            m_name.clear();
        return;
    }
    m_uid = pw->pw_uid;
    m_gid = pw->pw_gid;
}

ThrowAwayUser::~ThrowAwayUser()
{
    if (!m_name.empty())
        runProcess({"userdel", m_name});
}

std::vector<std::string> ThrowAwayUser::pkexecRoute() const
{
    return {"PKEXEC_UID=" + std::to_string(m_uid), "SUDO_UID=", "SUDO_GID="};
}

std::vector<std::string> ThrowAwayUser::sudoRoute() const
{
    return {"PKEXEC_UID=", "SUDO_UID=" + std::to_string(m_uid), "SUDO_GID=" + std::to_string(m_gid)};
}

}  // namespace halvora::test
