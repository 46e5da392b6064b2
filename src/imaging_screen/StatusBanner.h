#pragma once

#include "imaging/RescueStatus.h"

#include <QString>

#include <optional>
#include <string>

namespace halvora::imaging_screen {

// What the status banner says at one moment: a pure function of the last
// status, the clock, the helper's process state and the language, so every
// case can be checked as a table.
struct StatusBanner {
    enum class Tone { Green, Orange, Red, Secondary };

    // The facts the banner is made of. Times are seconds since 1970.
    struct Facts {
        const imaging::RescueStatus* status = nullptr;  // none until the helper wrote one
        double now = 0;
        std::optional<double> startedAt;
        std::optional<double> stopRequestedAt;
        QString procStat;
        bool german = false;
    };

    Tone tone = Tone::Green;
    std::string symbol;  // empty: the spinner stands alone
    QString title;
    QString subtitle;
    QString detail;
    QString statusLine;
    // A spinner instead of the symbol: fresh reports of an active run, or a
    // pending stop.
    bool spinner = false;

    static StatusBanner compose(const Facts& facts);
};

}  // namespace halvora::imaging_screen
