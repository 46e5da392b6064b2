/*
 * Composes everything the card shows from one status, without keeping state between calls. A first
 * decision, whether the run covers only a part of the source, selects the numerator and
 * denominator from which the fraction and the amount line both come. The remaining time depends on
 * the state, the phase and the smoothed rate, while tones follow from counts that are not zero and
 * from a failed state.
 */
#include "imaging_screen/ProgressSummary.h"

#include "imaging_screen/StatusTexts.h"
#include "platform/CheckedMath.h"
#include "ui/ByteCountFormat.h"
#include "ui/FormatDuration.h"
#include "ui/Wording.h"

#include <algorithm>
#include <limits>

namespace halvora::imaging_screen {

namespace {

using imaging::RescueState;
using imaging::RescueStatus;
using Tone = ProgressSummary::Tone;

// Counts above the largest signed 64-bit value are shown as that value.
QString bytes(std::uint64_t count, bool german)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return ui::formatByteCount(std::min(count, kMax), german);
}

// A range is shown only if it is not empty and leaves out some of the source. With a total of
// 1000, 0 to 400 and 200 to 1000 count as ranges; 0 to 1000 does not, nor does an end of 0.
bool showsRange(const RescueStatus& s)
{
    return s.rangeEnd > s.rangeStart && !(s.rangeStart == 0 && s.rangeEnd >= s.total);
}

QString remainingText(const RescueStatus& s, double smoothedRate, bool german)
{
    // The same state and phases in which RemainingTime gathers samples; elsewhere there is no rate
    // to divide by.
    const bool estimating = s.state == RescueState::Running && (s.phase == "copy" || s.phase == "gaps");
    if (!estimating)
        return QStringLiteral("–");
    // At 50,000,000 bytes per second, 30,000,000,000 untried bytes give 600 seconds. A rate of
    // 1,000,000 or less, including the 0 of no estimate, falls through to the waiting text.
    if (smoothedRate > 1'000'000)
        return QStringLiteral("≈ ") + ui::formatDuration(static_cast<double>(s.rangeNonTried) / smoothedRate);
    return ui::wording(german, "calculating …", "wird berechnet …");
}

}  // namespace

ProgressSummary ProgressSummary::compose(const RescueStatus& s, double smoothedRate, bool german)
{
    ProgressSummary p;
    const bool range = showsRange(s);
    // Neither branch can yield 0: showsRange has ensured that the end lies above the start, which
    // also keeps the subtraction from wrapping, and an unknown total of 0 becomes 1.
    const std::uint64_t denominator = range ? s.rangeEnd - s.rangeStart : std::max<std::uint64_t>(s.total, 1);
    const std::uint64_t numerator = range ? s.rangeFinished : s.finished;
    p.fraction = static_cast<double>(numerator) / static_cast<double>(denominator);
    p.title = stateTitle(s.state, german) + QStringLiteral(" · ") + phaseTitle(s.phase, german);
    p.amountLine = QString::asprintf("%.2f %%", p.fraction * 100) + QStringLiteral("  ·  ") + bytes(numerator, german) +
                   QStringLiteral(" / ") + bytes(denominator, german);
    if (range)
        p.amountLine += QStringLiteral("  ·  ") + ui::wording(german, "range", "Bereich") + QLatin1Char(' ') +
                        bytes(s.rangeStart, german) + QStringLiteral(" – ") + bytes(s.rangeEnd, german);

    p.rate = {ui::wording(german, "Rate", "Datenrate"), QString::asprintf("%.1f MB/s", s.rateMBps)};
    p.elapsed = {ui::wording(german, "Elapsed", "Laufzeit"), ui::formatDuration(s.elapsed)};
    p.remaining = {ui::wording(german, "Remaining (5-min average)", "Restzeit (Mittel der letzten 5 Min.)"),
                   remainingText(s, smoothedRate, german)};

    // Hostile counts saturate instead of wrapping to a small figure.
    const std::uint64_t examined =
        platform::checkedAdd(s.nonTrimmed, s.nonScraped).value_or(std::numeric_limits<std::uint64_t>::max());
    p.notRead = {ui::wording(german, "Not yet read", "Noch ungelesen"), bytes(s.nonTried, german)};
    p.examined = {ui::wording(german, "Still being examined", "Wird noch untersucht"), bytes(examined, german),
                  examined ? Tone::Orange : Tone::Primary};
    p.unreadable = {ui::wording(german, "Unreadable", "Nicht lesbar"), bytes(s.bad, german),
                    s.bad ? Tone::Red : Tone::Primary};
    p.readErrors = {ui::wording(german, "Read errors", "Lesefehler"), QString::number(s.errorEvents)};

    p.message = QString::fromStdString(s.message);
    // The tone is set even for an empty message, which the card hides.
    p.messageTone = s.state == RescueState::Failed ? Tone::Red : Tone::Orange;
    return p;
}

}  // namespace halvora::imaging_screen
