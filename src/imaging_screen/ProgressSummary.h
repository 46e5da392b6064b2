#pragma once

#include "imaging/RescueStatus.h"

#include <QString>

namespace halvora::imaging_screen {

// The texts and figures of the progress card for one status: a pure function
// of the status, the remaining-time rate and the language.
struct ProgressSummary {
    enum class Tone { Primary, Orange, Red };
    struct Figure {
        QString label;
        QString value;
        Tone tone = Tone::Primary;
    };

    QString title;        // state · phase
    double fraction = 0;  // may exceed 1; the bar shows at most full
    QString amountLine;   // "12.34 %  ·  1.2 GB / 4 GB[  ·  range a – b]"
    Figure rate, elapsed, remaining;
    Figure notRead, examined, unreadable, readErrors;
    QString message;  // empty: no message line
    Tone messageTone = Tone::Orange;

    // `smoothedRate` in bytes per second, 0 while there is no estimate.
    static ProgressSummary compose(const imaging::RescueStatus& status, double smoothedRate, bool german);
};

}  // namespace halvora::imaging_screen
