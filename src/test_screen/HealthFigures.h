#pragma once

#include "diagnostics/InfoRow.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace halvora::diagnostics {
struct DriveReport;
}

namespace halvora::test_screen {

using diagnostics::InfoRow;

// The rating of a set of rows: critical outranks attention, attention
// outranks good; no row with one of those levels rates 0 (no rating).
int worstLevel(const std::vector<InfoRow>& rows);

// "Healthy", "Attention", "Critical" or "No rating possible" in the
// chosen language.
QString ratingText(int rating, bool german);

// The first row whose lower-cased key contains one of the lower-case
// needles; none without such a row. Both languages' labels are always tried,
// so an English and a German report give the same answer.
const InfoRow* findRow(const std::vector<InfoRow>& rows, const QStringList& needles);

// The first run of digits and full stops in `text`, read as a decimal
// number: "3 %" → 3, "-5 %" → 5, "1,234" → 1, "2e3" → 2, ".5" → 0.5. A run
// that is no number ("." or "1.2.3") gives none, and so do digits of other
// scripts (they count for the run but are no C-locale number).
std::optional<double> leadingNumber(const QString& text);

// The remaining life in percent from the wear row of the summary (100 minus
// the wear, never below 0); none without a readable wear row.
std::optional<double> lifeFigure(const std::vector<InfoRow>& summary);

// Every row of a report: the summary, then each section in order.
std::vector<InfoRow> allRows(const diagnostics::DriveReport& report);

// One key figure of the health page.
struct Tile {
    QString symbol;
    QString title;
    QString value;
    int level = 0;
    bool operator==(const Tile&) const = default;
};

// Up to nine tiles in a fixed order (temperature, wear, spare, written, read,
// power-on hours, power cycles, unsafe shutdowns, media errors), each from
// the first row whose key names it; a missing row gives no tile.
std::vector<Tile> keyTiles(const std::vector<InfoRow>& rows);

// The label of a size in MiB: "512 MiB" below 1024, else whole GiB with the
// rest dropped ("1 GiB" for 1536).
QString sizeLabel(int mebibytes);

// A rate in MB/s: one decimal below 1000 (decided on the unrounded value, so
// 999.96 gives "1000.0"), none from 1000 on.
QString rateText(double mbps);

}  // namespace halvora::test_screen
