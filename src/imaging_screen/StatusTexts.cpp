#include "imaging_screen/StatusTexts.h"

namespace halvora::imaging_screen {

namespace {

QString pick(bool german, const char* english, const char* deutsch)
{
    return QString::fromUtf8(german ? deutsch : english);
}

}  // namespace

QString stateTitle(imaging::RescueState state, bool german)
{
    using imaging::RescueState;
    switch (state) {
    case RescueState::Starting: return pick(german, "Starting …", "Startet …");
    case RescueState::Running: return pick(german, "Running", "Läuft");
    case RescueState::Paused: return pick(german, "Paused", "Pausiert");
    case RescueState::PausedAuto: return pick(german, "Halted: check the drive", "Angehalten: Laufwerk prüfen");
    case RescueState::Finished: return pick(german, "Finished", "Fertig");
    case RescueState::Stopped: return pick(german, "Stopped (resumable)", "Gestoppt (fortsetzbar)");
    case RescueState::Failed: return pick(german, "Error", "Fehler");
    }
    return {};
}

QString phaseTitle(std::string_view phase, bool german)
{
    if (phase == "copy")
        return pick(german, "Pass 1 · Copying", "Durchgang 1 · Kopieren");
    if (phase == "gaps")
        return pick(german, "Pass 2 · Filling gaps", "Durchgang 2 · Lücken füllen");
    if (phase == "trim")
        return pick(german, "Pass 3 · Trimming edges", "Durchgang 3 · Ränder trimmen");
    if (phase == "scrape")
        return pick(german, "Pass 4 · Sector by sector", "Durchgang 4 · Sektorweise lesen");
    if (phase == "retry")
        return pick(german, "Pass 5 · Retrying", "Durchgang 5 · Wiederholen");
    return pick(german, "Completed", "Abgeschlossen");
}

bool inDriveAccess(const QString& procStat)
{
    return procStat.startsWith(QLatin1Char('U')) || procStat.startsWith(QLatin1Char('D'));
}

QString processStateText(const QString& procStat, bool german)
{
    if (procStat.isEmpty())
        return pick(german, "state unknown", "Zustand unbekannt");
    const QChar first = procStat.front();
    if (first == QLatin1Char('R'))
        return pick(german, "computing right now", "rechnet gerade");
    if (first == QLatin1Char('S') || first == QLatin1Char('I'))
        return pick(german, "briefly waiting for data or the next event (normal)",
                    "wartet kurz auf Daten oder auf das nächste Ereignis (normal)");
    if (inDriveAccess(procStat))
        return pick(german, "is inside a drive access (system call)",
                    "steckt in einem Zugriff auf ein Laufwerk (Systemaufruf)");
    if (first == QLatin1Char('T'))
        return pick(german, "is suspended", "ist angehalten");
    if (first == QLatin1Char('Z'))
        return pick(german, "has ended", "ist beendet");
    return procStat;
}

}  // namespace halvora::imaging_screen
