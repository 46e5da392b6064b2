/*
 * Builds the English and German texts about earlier runs, changed sources, leftover helpers and
 * targets without sparse files. The functions hold no state and show nothing themselves; they
 * return finished strings for the caller to display. previousRunSummary is put together from the
 * small formatters for bytes, percent and save time, and the others stand alone. The language
 * comes in as a flag on each call, so a text already handed out does not change with a later
 * switch.
 */
#include "imaging_screen/RescueTexts.h"

#include "ui/ByteCountFormat.h"
#include "ui/Wording.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <limits>

namespace halvora::imaging_screen {

// Counts are capped at 2^63 - 1 before formatting, so 2^64 - 1 gives the same text as the cap.
QString bytesText(std::uint64_t bytes, bool german)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return ui::formatByteCount(std::min(bytes, kMax), german);
}

// Returns the bare number without a percent sign, which the surrounding sentences add. 1 of 3
// gives "33.3", and a total of 0 gives "0.0" instead of dividing by zero. Rounding to one decimal
// means that 9999 of 10000 reads "100.0".
QString percentText(std::uint64_t finished, std::uint64_t total)
{
    // Converting before multiplying keeps a large count from overflowing at the factor 100.
    double p = total == 0 ? 0.0 : static_cast<double>(finished) * 100.0 / static_cast<double>(total);
    return QString::asprintf("%.1f", p);
}

// The state must hold a save time, since it is dereferenced unchecked; previousRunSummary tests
// this before calling.
QString savedText(const imaging::ImageState& state)
{
    QDateTime saved = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(state.saved->time_since_epoch()).count());
    // Date and time take the form of the application's default locale, not of the `german` flag
    // that picks the sentence around them.
    QLocale locale;
    return locale.toString(saved.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(saved.time(), QLocale::ShortFormat);
}

// Judges only by the form of the two names, not by reading the drives. If one is a partition and
// the other is not, the hint says which kind to choose and names the old source. Two partitions or
// two whole drives, such as sda2 and sdb1, leave only the general sentence about a different
// drive.
QString sourceMismatchHint(const QString& oldSource, const QString& newSource, bool german)
{
    // A partition's kernel name ends in its number: sda2, vdb1, nvme0n1p2,
    // mmcblk0p1, loop3p1.
    static const QRegularExpression kPartition(
        QStringLiteral("((s|v|xv|h)d[a-z]+[0-9]+|(nvme[0-9]+n[0-9]+|mmcblk[0-9]+|loop[0-9]+|nbd[0-9]+)p[0-9]+)$"));
    // The pattern is anchored at the end alone, so a path such as /dev/sda2 matches as well as
    // sda2. nvme0n1 ends in a digit but is a whole drive: names of that family count as partitions
    // only with a p and a number after them.
    const bool oldPart = kPartition.match(oldSource).hasMatch();
    const bool newPart = kPartition.match(newSource).hasMatch();
    if (oldPart && !newPart)
        return (german ? QStringLiteral("Beim ersten Lauf war die Quelle eine Partition (%1), jetzt ist es das ganze "
                                        "Laufwerk. Wähle bei der Quelle die Partition des Laufwerks (der Name endet "
                                        "auf eine Partitionsnummer, etwa sda2 oder nvme0n1p2) statt des ganzen "
                                        "Laufwerks.")
                       : QStringLiteral("In the first run the source was a partition (%1); now it is the whole drive. "
                                        "Choose the drive's partition as the source (the name ends in a partition "
                                        "number, such as sda2 or nvme0n1p2) instead of the whole drive."))
            .arg(oldSource);
    if (!oldPart && newPart)
        return (german ? QStringLiteral("Beim ersten Lauf war die Quelle das ganze Laufwerk (%1), jetzt ist es eine "
                                        "Partition. Wähle das ganze Laufwerk.")
                       : QStringLiteral("In the first run the source was the whole drive (%1); now it is a "
                                        "partition. Choose the whole drive."))
            .arg(oldSource);
    return ui::wording(german, "It is probably a different drive.", "Wahrscheinlich ist es ein anderes Laufwerk.");
}

// The first sentence is always there. The save time and the line comparing the sources are added
// only if the state holds them, so a state with neither yields a single sentence.
QString previousRunSummary(const imaging::ImageState& state, const QString& source, bool german)
{
    // Passing the three values in one arg call fills the places in a single pass, so a percent
    // sign inside a value is not taken for a place marker. 500 of 2000 bytes ends in "(25.0 %)";
    // the lone sign before the bracket has no digit after it and stays.
    QString text = (german ? QStringLiteral("Bereits gelesen: %1 von %2 (%3 %).")
                           : QStringLiteral("Already read: %1 of %2 (%3 %)."))
                       .arg(bytesText(state.finished, german), bytesText(state.total, german),
                            percentText(state.finished, state.total));
    if (state.saved)
        text += (german ? QStringLiteral(" Zuletzt gesichert: %1.") : QStringLiteral(" Last saved: %1."))
                    .arg(savedText(state));
    // Here too both names go in together, so a source name containing something like %2 is left as
    // it is.
    if (!state.source.empty())
        text += QLatin1Char('\n') +
                (german ? QStringLiteral("Quelle damals: %1, jetzt: %2. Hat das Laufwerk nach dem Wiederanstecken eine "
                                         "neue Nummer, ist das normal. Die App prüft beim Start, ob es dasselbe "
                                         "Laufwerk ist.")
                        : QStringLiteral("Source then: %1, now: %2. A new number after reconnecting the drive is "
                                         "normal. The app checks on start that it is the same drive."))
                    .arg(QString::fromStdString(state.source), source);
    return text;
}

// `percent` is expected as a number without its sign, the form percentText returns, because the
// text that follows begins with " %".
QString resumableFolderMessage(const QString& percent, bool german)
{
    return german ? QStringLiteral("In diesem Ordner liegt ein unvollständiger Stand (") + percent +
                        QStringLiteral(
                            " % gelesen). Zum Fortsetzen den vorgeschlagenen Namen behalten. Die Rückfrage „Ersetzen“ "
                            "des Dateidialogs ist dabei harmlos: Danach fragt die App noch einmal, ob fortgesetzt "
                            "werden soll, und nichts wird ohne diese Frage überschrieben.")
                  : QStringLiteral("This folder holds an unfinished run (") + percent +
                        QStringLiteral(
                            " % read). Keep the suggested name to resume it. The “Replace” question of the file dialog "
                            "is harmless here: the app asks again whether to resume, and nothing is overwritten "
                            "without that question.");
}

// Several process numbers share the one place in the sentence: 412 and 977 appear as "412, 977".
// An empty list would leave the brackets with no number, so callers need at least one.
QString oldHelpersInfo(const QStringList& pids, bool german)
{
    const QString info = german ? QStringLiteral(
                                      "Ein früher gestarteter Hintergrundprozess (Nr. %1) arbeitet noch an derselben "
                                      "Datei, zum Beispiel weil das Fenster geschlossen wurde. Zwei Prozesse "
                                      "gleichzeitig würden das Abbild beschädigen. Der alte Vorgang wird jetzt sauber "
                                      "gestoppt, sein Stand bleibt im Mapfile erhalten.")
                                : QStringLiteral(
                                      "An earlier background process (no. %1) is still working on the same file, for "
                                      "example because the window was closed. Two processes at once would damage "
                                      "the image. The old job will now be stopped cleanly; its progress stays in the "
                                      "mapfile.");
    return info.arg(pids.join(QStringLiteral(", ")));
}

QString noSparseFilesInfo(bool german)
{
    // wording takes the English text before the German one, the reverse of the conditional
    // expressions above; swapping them would show each user the other language.
    return ui::wording(german,
                       "The image always takes the full size of the source here, and empty areas are written as "
                       "zeros. The speed of the target drive sets the duration. ext4, XFS or Btrfs would be a "
                       "better target (real sparse files). You can still create the image, stop it at any time and "
                       "resume it.",
                       "Das Abbild belegt hier immer die volle Größe der Quelle, und leere Bereiche werden mit "
                       "Nullen geschrieben. Das Tempo des Ziellaufwerks bestimmt die Dauer. ext4, XFS oder Btrfs "
                       "wäre als Ziel besser (echte Sparse-Dateien). Das Abbild lässt sich trotzdem anlegen und "
                       "jederzeit stoppen und fortsetzen.");
}

}  // namespace halvora::imaging_screen
