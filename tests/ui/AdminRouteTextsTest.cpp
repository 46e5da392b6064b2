/*
 * Walks a table of pkexec outcomes through two steps: platform::promptFailure classifies the exit
 * code and the text left behind, and promptFailureText turns that class into an English or a
 * German message. The class computed in the first step feeds the second, so a wrong verdict also
 * shows up in the wording checks. PromptFailure::Missing comes from no table row and is handed to
 * promptFailureText directly at the end.
 */
#include "ui/AdminRouteTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace halvora::ui {
namespace {

using platform::PromptFailure;

TEST(AdminRoute, EachWayThePasswordPromptFailsIsToldInTheWindowsLanguage)
{
    // Shared by the first and the last row, both with exit code 127: through the prompt it means
    // NoAgent, without the prompt None, so the flag has to outweigh the text.
    const char* authority =
        "Error getting authority: Error initializing authority: Could not connect: No such file or directory";
    struct Row {
        const char* name;
        bool throughPrompt;
        int exitCode;
        const char* said;
        PromptFailure failure;
        const char* english;  // the text begins so
        const char* german;
    };
    // Exit code 127 covers several causes, so the text must tell NoAgent, NotAuthorized and Other
    // apart, while 126 gives Dismissed even with an empty text. In the unknown refusal, the
    // input's trailing newline must end up as one space before the advice.
    const Row rows[] = {
        {"no polkit daemon", true, 127, authority, PromptFailure::NoAgent,
         "The window cannot ask for the administrator password: this desktop has no polkit authentication agent",
         "Das Fenster kann nicht nach dem Administrator-Passwort fragen: Auf diesem Desktop läuft kein polkit"},
        {"no agent", true, 127, "Error executing command as another user: No authentication agent found.",
         PromptFailure::NoAgent, "The window cannot ask", "Das Fenster kann nicht"},
        {"not authorised", true, 127, "Error executing command as another user: Not authorized\n",
         PromptFailure::NotAuthorized, "This user may not start the helper with administrator rights",
         "Dieser Benutzer darf den Helfer nicht"},
        {"dismissed", true, 126, "", PromptFailure::Dismissed, "The administrator prompt was cancelled.",
         "Die Administrator-Abfrage wurde abgebrochen."},
        {"unknown refusal", true, 127, "pkexec: something new\n", PromptFailure::Other,
         "The administrator prompt failed: pkexec: something new Use “Copy command for Terminal”",
         "Die Administrator-Abfrage ist gescheitert: pkexec: something new Verwende „Befehl für Terminal kopieren“"},
        {"the helper's own failure", true, 1, "open /dev/sdb: Permission denied", PromptFailure::None, "", ""},
        {"no prompt: 127 is the helper's", false, 127, authority, PromptFailure::None, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PromptFailure failure = platform::promptFailure(row.throughPrompt, row.exitCode, row.said);
        EXPECT_EQ(failure, row.failure);
        const QString said = QString::fromUtf8(row.said);
        const QString english = promptFailureText(failure, said, false);
        const QString german = promptFailureText(failure, said, true);
        // The empty strings in the None rows would satisfy startsWith for whatever text came back,
        // so emptiness is demanded instead.
        if (failure == PromptFailure::None) {
            EXPECT_TRUE(english.isEmpty() && german.isEmpty()) << "the helper's own words are shown as they are";
        } else {
            EXPECT_TRUE(english.startsWith(QString::fromUtf8(row.english))) << english.toStdString();
            EXPECT_TRUE(german.startsWith(QString::fromUtf8(row.german))) << german.toStdString();
        }
        // Never pkexec's raw English in the German window, except as the
        // quoted words of an unknown refusal.
        if (failure != PromptFailure::Other)
            EXPECT_FALSE(german.contains(QStringLiteral("Error"))) << german.toStdString();
        // Every refusal but a dismissal points to the terminal route.
        const bool refusal = failure != PromptFailure::None && failure != PromptFailure::Dismissed;
        // Comparing with the flag checks both directions: NoAgent, NotAuthorized and Other must
        // mention sudo, Dismissed and None must not.
        EXPECT_EQ(english.contains(QStringLiteral("sudo")), refusal);
        EXPECT_EQ(german.contains(QStringLiteral("sudo")), refusal);
    }
    EXPECT_TRUE(promptFailureText(PromptFailure::Missing, {}, true)
                    .startsWith(QStringLiteral("Das Fenster kann nicht nach dem Administrator-Passwort fragen: "
                                               "pkexec ist nicht installiert.")));
    EXPECT_TRUE(
        promptFailureText(PromptFailure::Missing, {}, false).contains(QStringLiteral("pkexec is not installed")));
}

}  // namespace
}  // namespace halvora::ui
