/*
 * Turns the reason why the administrator prompt failed into one message in German or English.
 * Where the prompt could not be shown, was refused or failed in an unknown way, the message ends
 * with the advice to run the copied command in a terminal. A cancelled prompt gets no such advice,
 * and no failure gives an empty text.
 */
#include "ui/AdminRouteTexts.h"

#include "ui/Wording.h"

namespace halvora::ui {

namespace {

// Kept apart because four of the messages end with it; each caller adds the space in front.
QString useTerminal(bool german)
{
    return wording(german,
                   "Use “Copy command for Terminal” and run the command in a terminal; sudo asks for the "
                   "password there.",
                   "Verwende „Befehl für Terminal kopieren“ und führe den Befehl in einem Terminal aus; sudo fragt "
                   "dort nach dem Passwort.");
}

}  // namespace

QString promptFailureText(platform::PromptFailure failure, const QString& said, bool german)
{
    using platform::PromptFailure;
    switch (failure) {
    case PromptFailure::None:
        return {};
    case PromptFailure::Dismissed:
        return wording(german, "The administrator prompt was cancelled.",
                       "Die Administrator-Abfrage wurde abgebrochen.");
    case PromptFailure::Missing:
        return wording(german, "The window cannot ask for the administrator password: pkexec is not installed.",
                       "Das Fenster kann nicht nach dem Administrator-Passwort fragen: pkexec ist nicht installiert.") +
               QLatin1Char(' ') + useTerminal(german);
    case PromptFailure::NoAgent:
        return wording(german,
                       "The window cannot ask for the administrator password: this desktop has no polkit "
                       "authentication agent running (or the polkit service is missing).",
                       "Das Fenster kann nicht nach dem Administrator-Passwort fragen: Auf diesem Desktop läuft kein "
                       "polkit-Authentifizierungsagent (oder der polkit-Dienst fehlt).") +
               QLatin1Char(' ') + useTerminal(german);
    case PromptFailure::NotAuthorized:
        return wording(german, "This user may not start the helper with administrator rights (polkit refused it).",
                       "Dieser Benutzer darf den Helfer nicht mit Administratorrechten starten (polkit hat es "
                       "abgelehnt).") +
               QLatin1Char(' ') + useTerminal(german);
    // Leaves the switch for the general text below, the one message that quotes what pkexec wrote.
    // If that was "error" with a line break, the break is trimmed and the advice follows on the
    // same line.
    case PromptFailure::Other:
        break;
    }
    return wording(german, "The administrator prompt failed:", "Die Administrator-Abfrage ist gescheitert:") +
           QLatin1Char(' ') + said.trimmed() + QLatin1Char(' ') + useTerminal(german);
}

}  // namespace halvora::ui
