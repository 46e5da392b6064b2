/*
 * Puts a recovery failure into one English or German phrase. The failure's kind picks the
 * sentence, some kinds add words for the system error code, and the quoted place goes in front
 * when there is one. The language is a parameter, so a caller decides it for the whole phrase.
 */
#include "recovery_screen/RecoveryFailureText.h"

#include "analysis/RecoveredNames.h"
#include "ui/Wording.h"

#include <cerrno>

namespace halvora::recovery_screen {

namespace {

// The system's error in the words a user can act on; the C library's own
// texts would come in the process locale, not the window's language.
QString errorWords(int error, bool german)
{
    switch (error) {
    // A used-up quota reads as a full destination: for the user, both mean that no more can be
    // written there.
    case ENOSPC:
    case EDQUOT:
        return ui::wording(german, "the destination is full", "das Ziel ist voll");
    case EACCES:
    case EPERM:
        return ui::wording(german, "no permission", "keine Berechtigung");
    case EROFS:
        return ui::wording(german, "the destination is read-only", "das Ziel ist schreibgeschützt");
    case ENAMETOOLONG:
        return ui::wording(german, "the name is too long for the destination", "der Name ist für das Ziel zu lang");
    case EINVAL:
    case EILSEQ:
        return ui::wording(german, "the destination's file system refuses this name",
                           "das Dateisystem des Ziels lehnt diesen Namen ab");
    case EIO:
        return ui::wording(german, "the destination drive reports a read or write error",
                           "das Ziellaufwerk meldet einen Lese- oder Schreibfehler");
    // The number is kept so that an unlisted error can still be looked up: ENOENT gives "system
    // error 2".
    default:
        return (german ? QStringLiteral("Systemfehler %1") : QStringLiteral("system error %1")).arg(error);
    }
}

QString reasonOf(const analysis::RecoveryFailure& failure, bool german)
{
    using Kind = analysis::RecoveryFailure::Kind;
    // Three kinds show this in parentheses; for the others the code does not appear.
    const QString error = errorWords(failure.error, german);
    switch (failure.kind) {
    case Kind::None:
        return {};
    case Kind::DestinationUnusable:
        // The translated part ends with the open parenthesis, so EACCES gives "the destination
        // folder cannot be opened (no permission)".
        return ui::wording(german, "the destination folder cannot be opened (",
                           "der Zielordner lässt sich nicht öffnen (") +
               error + QLatin1Char(')');
    case Kind::FolderUnmakeable:
        return ui::wording(german, "the folder cannot be made (", "der Ordner lässt sich nicht anlegen (") + error +
               QLatin1Char(')');
    case Kind::ImageUnopenable:
        return ui::wording(german, "the image cannot be opened", "das Abbild lässt sich nicht öffnen");
    case Kind::FileInTheWay:
        return ui::wording(german, "a file stands where its folder goes", "wo sein Ordner hingehört, steht eine Datei");
    case Kind::LinkInTheWay:
        return ui::wording(german, "a link stands where its folder goes, and links are never followed",
                           "wo sein Ordner hingehört, steht ein Link, und Links werden nie verfolgt");
    case Kind::NoFreeName:
        // If the limit changes, the build stops here until both texts below are updated.
        static_assert(analysis::RecoveredNames::kMaxNumber == 100000, "the text names the limit");
        return ui::wording(german, "more than 100,000 files of this name in one folder",
                           "mehr als 100.000 Dateien dieses Namens in einem Ordner");
    case Kind::FileUncreatable:
        return ui::wording(german, "the file cannot be created (", "die Datei lässt sich nicht anlegen (") + error +
               QLatin1Char(')');
    case Kind::WriteFailed:
        return ui::wording(german, "writing failed (destination full?)", "Schreiben fehlgeschlagen (Ziel voll?)");
    }
    // The switch has no default, so a compiler can warn about a kind without a text; a value
    // outside the enum ends here with no reason.
    return {};
}

}  // namespace

QString recoveryFailureText(const analysis::RecoveryFailure& failure, bool german)
{
    const QString reason = reasonOf(failure, german);
    // Without a place the reason stands alone, and without a reason the place is not shown either.
    if (reason.isEmpty() || failure.where.empty())
        return reason;
    const QString where = QString::fromStdString(failure.where);
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name stays as
    // it is instead of being replaced by the reason.
    return (german ? QStringLiteral("„%1“: %2") : QStringLiteral("“%1”: %2")).arg(where, reason);
}

}  // namespace halvora::recovery_screen
