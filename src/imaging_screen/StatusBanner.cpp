/*
 * Turns a snapshot of facts about a job into the texts, tone, symbol and spinner of a banner,
 * without keeping state between calls. compose() starts with a default title, lets either the
 * waiting or the state step fill in the banner, and then lets a pending stop request override that
 * result. The status line is built separately and appears only when a status exists. The age of
 * the last report drives the warnings: more than 6 seconds counts as slow, more than 30 as no
 * response.
 */
#include "imaging_screen/StatusBanner.h"

#include "imaging_screen/StatusTexts.h"
#include "ui/Wording.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace halvora::imaging_screen {

namespace {

using imaging::RescueState;
using imaging::RescueStatus;
using Tone = StatusBanner::Tone;

// Seconds a text shows: never negative, truncated toward zero.
long long wholeSeconds(double seconds)
{
    // Written as a negated comparison so that NaN also ends up as 0, just like zero and negative
    // values.
    if (!(seconds > 0))
        return 0;
    // The cap keeps the value inside the range of long long, because converting a larger double is
    // undefined. 7.9 becomes 7.
    return static_cast<long long>(std::min(seconds, 9.2e18));
}

double ageOf(const StatusBanner::Facts& facts)
{
    // A report stamped later than now, as after a clock change, gives age 0 instead of a negative
    // one. Without a status the age is 0 too.
    return facts.status ? std::max(facts.now - facts.status->updated, 0.0) : 0.0;
}

bool isActive(const RescueStatus* status)
{
    // No status at all counts as active; otherwise only Starting and Running do, so paused and
    // final states show no rate.
    return !status || status->state == RescueState::Starting || status->state == RescueState::Running;
}

bool isPaused(const RescueStatus& status)
{
    return status.state == RescueState::Paused || status.state == RescueState::PausedAuto;
}

QString subtitleFrom(const RescueStatus& status, bool german)
{
    // The activity text from the status wins and is shown as it came, whatever the language; the
    // translated state title is the fallback.
    if (status.activity)
        return QString::fromStdString(*status.activity);
    return stateTitle(status.state, german);
}

QString stuckDetail(const QString& procStat, bool german)
{
    // Drive access is checked first, then an empty procStat, which is taken as a process that is
    // gone. For any other process state the detail stays empty.
    if (inDriveAccess(procStat))
        return ui::wording(
            german,
            "The process is stuck in an access to a drive. This happens with a blocked or very slow source "
            "or target drive. Please do not unplug anything while the drive is still working (light, "
            "noise). It usually continues by itself after a while.",
            "Der Prozess steckt in einem Zugriff auf ein Laufwerk fest. Das passiert bei einem blockierten "
            "oder sehr langsamen Quell- oder Ziellaufwerk. Bitte nichts abziehen, solange das Laufwerk noch "
            "arbeitet (Leuchte, Geräusch). Meist geht es nach einiger Zeit von selbst weiter.");
    if (procStat.isEmpty())
        return ui::wording(
            german,
            "The process can no longer be found. It was probably ended. Start the image again and choose "
            "“Resume”.",
            "Der Prozess ist nicht mehr zu finden. Wahrscheinlich wurde er beendet. Starte das Abbild "
            "erneut und wähle „Fortsetzen“.");
    return {};
}

void applyWaiting(StatusBanner& banner, const StatusBanner::Facts& facts)
{
    // Without a start time the wait reads as 0 seconds.
    const long long n = facts.startedAt ? wholeSeconds(facts.now - *facts.startedAt) : 0;
    banner.tone = Tone::Orange;
    banner.symbol = "hourglass";
    banner.title =
        ui::wording(facts.german, "Waiting for the helper to start", "Wartet auf den Start des Hilfsprozesses");
    // One second is singular in both languages.
    const QString since = n == 1 ? ui::wording(facts.german, "For 1 second.", "Seit 1 Sekunde.")
                                 : ui::wording(facts.german, "For %1 seconds.", "Seit %1 Sekunden.").arg(n);
    banner.subtitle =
        since + QLatin1Char(' ') +
        ui::wording(facts.german,
                    "Was the administrator prompt confirmed? The window may be behind the app. When using "
                    "Terminal, the command has to be pasted there and confirmed with Enter.",
                    "Wurde die Administrator-Abfrage bestätigt? Das Fenster kann hinter der App liegen. "
                    "Beim Weg über das Terminal muss der Befehl dort eingefügt und mit Enter bestätigt werden.");
}

// Requires facts.status to be set. The order of the branches matters: failed, final and paused
// states are handled before the age is looked at, so an old report from a job that is waiting or
// done is not presented as a missing response. With a running job and an age of 6 seconds or less,
// only the subtitle is set and the default title from compose() stays.
void applyState(StatusBanner& banner, const StatusBanner::Facts& facts, double age)
{
    const RescueStatus& status = *facts.status;
    const bool de = facts.german;
    const long long n = wholeSeconds(age);
    banner.subtitle = subtitleFrom(status, de);
    // Comes before the isFinal() test, which would otherwise give a failure the checkmark if it
    // counts as final.
    if (status.state == RescueState::Failed) {
        banner.tone = Tone::Red;
        banner.symbol = "xmark.octagon.fill";
        banner.title = stateTitle(status.state, de);
    } else if (imaging::isFinal(status.state)) {
        banner.tone = Tone::Secondary;
        banner.symbol = "checkmark.circle.fill";
        banner.title = stateTitle(status.state, de);
    } else if (isPaused(status)) {
        banner.tone = Tone::Orange;
        banner.symbol = "pause.circle.fill";
        banner.title = ui::wording(de, "The job is waiting", "Der Vorgang wartet");
    } else if (age > 30) {
        banner.tone = Tone::Red;
        banner.symbol = "exclamationmark.triangle.fill";
        banner.title = ui::wording(de, "No response for %1 seconds", "Seit %1 Sekunden keine Rückmeldung").arg(n);
        banner.detail = stuckDetail(facts.procStat, de);
    } else if (age > 6) {
        banner.tone = Tone::Orange;
        banner.symbol = "hourglass";
        banner.title = ui::wording(de, "Responding slowly right now (last report %1 s ago)",
                                   "Antwortet gerade langsam (letzte Rückmeldung vor %1 s)")
                           .arg(n);
    }
}

// Requires stopRequestedAt to be set and runs last, replacing the tone, symbol, title and subtitle
// chosen before it.
void applyStop(StatusBanner& banner, const StatusBanner::Facts& facts)
{
    const long long n = wholeSeconds(facts.now - *facts.stopRequestedAt);
    banner.tone = Tone::Orange;
    banner.symbol = "stop.circle.fill";
    banner.title = ui::wording(facts.german, "Stop requested, in progress (for %1 s)",
                               "Stopp angefordert, wird ausgeführt (seit %1 s)")
                       .arg(n);
    banner.subtitle = ui::wording(
        facts.german,
        "The helper first finishes the read that is in progress, then writes the image and the mapfile to the "
        "target and saves the progress. With a bad spot or a slow target drive this can take a minute or longer. "
        "The job is not stuck. Please do not unplug anything or quit the app until “Stopped” appears.",
        "Der Helfer beendet zuerst den Lesevorgang, der gerade läuft, schreibt dann das Abbild und die Mapfile auf "
        "das Ziel und sichert den Stand. Das kann bei einer defekten Stelle oder einem langsamen Ziellaufwerk eine "
        "Minute oder länger dauern. Der Vorgang hängt nicht. Bitte nichts abziehen und die App nicht beenden, bis "
        "„Gestoppt“ erscheint.");
    // After 40 seconds of silence applyState() may have left a text about a stuck process here,
    // which would contradict the subtitle above.
    banner.detail.clear();
}

QString composeStatusLine(const StatusBanner::Facts& facts, double age)
{
    const RescueStatus& status = *facts.status;
    const bool de = facts.german;
    QStringList parts;
    // The process part is dropped once the job is final. Before that, an empty procStat reads as a
    // check still under way; stuckDetail() takes it as a missing process only after more than 30
    // seconds without a report.
    if (status.pid && !imaging::isFinal(status.state)) {
        const QString state = facts.procStat.isEmpty() ? ui::wording(de, "checking …", "wird geprüft …")
                                                       : processStateText(facts.procStat, de);
        parts << ui::wording(de, "Process %1: %2", "Prozess %1: %2").arg(*status.pid).arg(state);
    }
    parts << ui::wording(de, "Last report %1 s ago", "Letzte Rückmeldung vor %1 s").arg(wholeSeconds(age));
    if (isActive(&status))
        parts << QString::asprintf("%.1f MB/s", status.rateMBps);
    return parts.join(QStringLiteral("  ·  "));
}

}  // namespace

StatusBanner StatusBanner::compose(const Facts& facts)
{
    StatusBanner banner;
    banner.title = ui::wording(facts.german, "The job is running", "Der Vorgang läuft");
    const double age = ageOf(facts);
    if (!facts.status)
        applyWaiting(banner, facts);
    else
        applyState(banner, facts, age);
    // A final state keeps its own result, so a finished stop shows its outcome rather than the
    // request. Without a status the stop text replaces the waiting text.
    if (facts.stopRequestedAt && (!facts.status || !imaging::isFinal(facts.status->state)))
        applyStop(banner, facts);
    if (facts.status)
        banner.statusLine = composeStatusLine(facts, age);
    // Uses the same 6 second limit as applyState(): a running job spins at age 5 but not at age 7,
    // unless a stop was requested. While waiting for a first status, only a stop request makes it
    // spin.
    banner.spinner = (facts.status && age <= 6 && isActive(facts.status)) || facts.stopRequestedAt.has_value();
    return banner;
}

}  // namespace halvora::imaging_screen
