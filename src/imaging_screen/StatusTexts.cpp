/*
 * Turns run states, phase names and process state letters into English or German display texts.
 * The functions keep no state and take the language as an argument. processStateText() asks
 * inDriveAccess() for the drive case, so both agree on which letters count as one.
 */
#include "imaging_screen/StatusTexts.h"

#include "ui/Wording.h"

namespace halvora::imaging_screen {

QString stateTitle(imaging::RescueState state, bool german)
{
    using imaging::RescueState;
    switch (state) {
    case RescueState::Starting:
        return ui::wording(german, "Starting …", "Startet …");
    case RescueState::Running:
        return ui::wording(german, "Running", "Läuft");
    case RescueState::Paused:
        return ui::wording(german, "Paused", "Pausiert");
    case RescueState::PausedAuto:
        return ui::wording(german, "Halted: check the drive", "Angehalten: Laufwerk prüfen");
    case RescueState::Finished:
        return ui::wording(german, "Finished", "Fertig");
    case RescueState::Stopped:
        return ui::wording(german, "Stopped (resumable)", "Gestoppt (fortsetzbar)");
    case RescueState::Failed:
        return ui::wording(german, "Error", "Fehler");
    }
    // Reached only by a value outside the enum, which gives a null string.
    return {};
}

QString phaseTitle(std::string_view phase, bool german)
{
    if (phase == "copy")
        return ui::wording(german, "Pass 1 · Copying", "Durchgang 1 · Kopieren");
    if (phase == "gaps")
        return ui::wording(german, "Pass 2 · Filling gaps", "Durchgang 2 · Lücken füllen");
    if (phase == "trim")
        return ui::wording(german, "Pass 3 · Trimming edges", "Durchgang 3 · Ränder trimmen");
    if (phase == "scrape")
        return ui::wording(german, "Pass 4 · Sector by sector", "Durchgang 4 · Sektorweise lesen");
    if (phase == "retry")
        return ui::wording(german, "Pass 5 · Retrying", "Durchgang 5 · Wiederholen");
    // A new phase needs its own branch above, or it reads as completed. The comparison is exact,
    // so "Copy" with a capital would land here too.
    return ui::wording(german, "Completed", "Abgeschlossen");
}

// Only the first letter counts: "Ds" is a drive access, "Ss" is not, and an empty string gives
// false.
bool inDriveAccess(const QString& procStat)
{
    return procStat.startsWith(QLatin1Char('U')) || procStat.startsWith(QLatin1Char('D'));
}

QString processStateText(const QString& procStat, bool german)
{
    // Must come first, because front() requires a non-empty string.
    if (procStat.isEmpty())
        return ui::wording(german, "state unknown", "Zustand unbekannt");
    // The letters after the first are modifiers and are ignored here, so "Ss+" is treated like
    // "S".
    const QChar first = procStat.front();
    if (first == QLatin1Char('R'))
        return ui::wording(german, "computing right now", "rechnet gerade");
    if (first == QLatin1Char('S') || first == QLatin1Char('I'))
        return ui::wording(german, "briefly waiting for data or the next event (normal)",
                           "wartet kurz auf Daten oder auf das nächste Ereignis (normal)");
    if (inDriveAccess(procStat))
        return ui::wording(german, "is inside a drive access (system call)",
                           "steckt in einem Zugriff auf ein Laufwerk (Systemaufruf)");
    if (first == QLatin1Char('T'))
        return ui::wording(german, "is suspended", "ist angehalten");
    if (first == QLatin1Char('Z'))
        return ui::wording(german, "has ended", "ist beendet");
    // A letter without a text of its own is shown as it came, in either language.
    return procStat;
}

}  // namespace halvora::imaging_screen
