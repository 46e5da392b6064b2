/*
 * Exercises the steps around starting a helper with administrator rights: quoting paths for a
 * shell, choosing between a direct start and pkexec, and settling which path names the executable.
 * Further tests read the state of live and ended processes and create private work folders on the
 * real file system. Most tests run a table of inputs against exact results, and the quoting table
 * is also sent through a real sh, so the expected strings are checked by the program that has to
 * read them.
 */
#include "platform/AdminRoute.h"
#include "platform/ProcessList.h"
#include "platform/WorkDir.h"
#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

namespace halvora::platform {
namespace {

TEST(AdminRoute, ShellQuotingSurvivesTheShell)
{
    // A single quote cannot stand inside single quotes, so the expected text closes the quotation,
    // adds an escaped quote and opens a new one: it's becomes 'it'\''s'. Empty text must still
    // yield '', or the argument would vanish from the command line.
    struct Row {
        const char* text;
        const char* quoted;
    } rows[] = {
        {"/opt/halvora", "'/opt/halvora'"},
        {"/home/anna/it's here/halvora", "'/home/anna/it'\\''s here/halvora'"},
        {"", "''"},
        {"$(rm -rf ~) `x` \"q\" \\", "'$(rm -rf ~) `x` \"q\" \\'"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(shellQuote(row.text), row.quoted) << row.text;
        // The shell gives back exactly the text.
        auto echoed = test::runProcess({"sh", "-c", "printf %s " + shellQuote(row.text)});
        // printf %s adds no newline and does not read the text as a format, so the output can be
        // compared byte for byte.
        EXPECT_EQ(echoed.out, row.text) << row.text;
    }
    // This result is one string for a shell, so both paths are quoted; the flag stays bare.
    EXPECT_EQ(sudoCommand("/opt/it's/halvora", "--helper", "/tmp/hlvr-1/job.json"),
              "sudo '/opt/it'\\''s/halvora' --helper '/tmp/hlvr-1/job.json'");
}

TEST(AdminRoute, RootRunsTheHelperDirectlyOthersThroughPkexec)
{
    // argv goes to the program without a shell in between, so the path with a space stays one
    // unquoted element. Adding quotes here would make them part of the file name.
    auto root = helperLaunch("/opt/h a/halvora", "--helper", "/tmp/x y/job.json", true);
    EXPECT_EQ(root.argv, (std::vector<std::string>{"/opt/h a/halvora", "--helper", "/tmp/x y/job.json"}));
    EXPECT_FALSE(root.throughPrompt);
    // 126 is pkexec's exit status for a dismissed dialog. Without the prompt the same number comes
    // from the helper itself and must not be taken for a cancel.
    EXPECT_FALSE(promptDismissed(root, 126));

    auto user = helperLaunch("/opt/h a/halvora", "--helper", "/tmp/x y/job.json", false);
    // The option keeps pkexec from falling back to its own text prompt on the terminal when no
    // authentication agent is running.
    EXPECT_EQ(user.argv, (std::vector<std::string>{"pkexec", "--disable-internal-agent", "/opt/h a/halvora", "--helper",
                                                   "/tmp/x y/job.json"}));
    EXPECT_TRUE(promptDismissed(user, 126));
    // pkexec uses 127 for a refused authorization or an error, which differs from the user closing
    // the dialog.
    EXPECT_FALSE(promptDismissed(user, 127));
    EXPECT_FALSE(promptDismissed(user, 1));
}

TEST(AdminRoute, TheInstalledExecutableIsNamedAsItsActionsNameIt)
{
    // A stand-in installation: the program file, a link to it, a path with
    // "..", a copy (another file) and a build tree's program.
    test::TempDir dir;
    std::filesystem::create_directories(dir / "usr/local/bin");
    const std::string installed = (dir / "usr/local/bin/halvora").string();
    test::writeFile(installed, "program");
    std::filesystem::create_symlink(installed, dir / "link");
    test::writeFile(dir / "copy", "program");
    struct Row {
        const char* name;
        std::string running;
        std::string expected;
    } rows[] = {
        {"the installed file itself", installed, installed},
        {"through a link", (dir / "link").string(), installed},
        {"through ..", (dir / "usr/local/bin/../bin/halvora").string(), installed},
        {"a copy elsewhere", (dir / "copy").string(), (dir / "copy").string()},
        {"a build tree", "/work/build/release/src/app/halvora", "/work/build/release/src/app/halvora"},
        {"nothing", "", ""},
    };
    // The copy has the same content as the installed file but keeps its own path, so identity of
    // the file decides, not its bytes. A path that is not the installed file comes back unchanged,
    // even when empty.
    for (const auto& row : rows)
        EXPECT_EQ(adminExecutable(row.running, installed), row.expected) << row.name;
    EXPECT_EQ(adminExecutable(installed, (dir / "missing").string()), installed) << "not installed at all";
    EXPECT_TRUE(installedExecutable().ends_with("/bin/halvora")) << installedExecutable();
    EXPECT_EQ(installedExecutable().front(), '/');
}

TEST(ProcessList, LinuxStateLettersInThePortableForm)
{
    // Only a leading D turns into U, with white space around it trimmed: " D+ " gives "U+", while
    // the second letter of "SD" stays as it is.
    struct Row {
        const char* ps;
        const char* shown;
    } rows[] = {{"D\n", "U"}, {" D+ ", "U+"}, {"Ss", "Ss"}, {"R+", "R+"},
                {"Z", "Z"},   {"", ""},       {"\n", ""},   {"SD", "SD"}};
    for (const auto& row : rows)
        EXPECT_EQ(portableProcessState(row.ps), row.shown) << row.ps;
}

TEST(ProcessList, OwnProcessIsListedAndHasAState)
{
    auto list = processList();
    ASSERT_TRUE(list.has_value());
    // The trailing space stops a pid such as 123 from matching the start of 1234.
    EXPECT_NE(list->find(std::to_string(::getpid()) + " "), std::string::npos);
    EXPECT_FALSE(processState(::getpid()).empty());
    EXPECT_FALSE(processGone(::getpid()));
}

TEST(ProcessList, AnEndedProcessIsGone)
{
    // The shell prints its own pid through $$, which gives the test the number of a process that
    // has already ended. stoi stops at the newline.
    auto child = test::runProcess({"sh", "-c", "echo $$"});
    std::int32_t pid = std::stoi(child.out);
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(processState(pid), "");
    EXPECT_FALSE(processGone(0)) << "0 is no process id";
    EXPECT_EQ(processState(-1), "");
}

TEST(WorkDir, FreshPrivateFolderWithAnUpperCaseUuid)
{
    test::TempDir parent;
    // The parents a and b do not exist yet, so the first call has to create them; the second finds
    // them in place and must still choose a new name.
    auto first = createWorkDir((parent.path() / "a/b").string(), "hlvr-");
    auto second = createWorkDir((parent.path() / "a/b").string(), "hlvr-");
    ASSERT_TRUE(first.ok()) << first.error().text();
    ASSERT_TRUE(second.ok()) << second.error().text();
    ASSERT_FALSE(first->empty());
    EXPECT_NE(*first, *second);
    // The fixed 4 and the [89AB] are the version and variant digits of a random UUID. regex_match
    // covers the whole string, so a trailing slash or a lower-case digit fails.
    static const std::regex kName(".*/a/b/hlvr-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(*first, kName)) << *first;
    struct stat st {};
    ASSERT_EQ(::stat(first->c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(ownedBy(*first, realUserId()));
    EXPECT_FALSE(ownedBy(*first, realUserId() + 1));

    // The failure names the folder and keeps the system's reason.
    auto refused = createWorkDir("/proc/no-such-place", "hlvr-");
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().message.empty());
    EXPECT_EQ(refused.error().path, "/proc/no-such-place");
    EXPECT_NE(refused.error().errnum, 0);
}

TEST(WorkDir, SymbolicLinksAreNeverTrusted)
{
    test::TempDir dir;
    auto link = dir.path() / "link";
    std::filesystem::create_symlink(dir.path(), link);
    // The link's target belongs to this user, so a check that followed the link would answer true.
    EXPECT_FALSE(ownedBy(link.string(), realUserId()));
    EXPECT_FALSE(ownedBy((dir.path() / "missing").string(), realUserId()));
}

}  // namespace
}  // namespace halvora::platform
