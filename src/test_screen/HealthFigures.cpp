/*
 * Reduces the rows of a drive report to the few values a health view shows: an overall rating, the
 * life left, and a fixed choice of tiles. The functions are free and keep no state. Most of them
 * rest on findRow, which looks a row up by a piece of its label, and on leadingNumber, which gets
 * a number out of display text. Missing or unreadable data comes back as null, an empty optional,
 * rating 0 or an absent tile, so callers have to handle those cases.
 */
#include "test_screen/HealthFigures.h"

#include "diagnostics/DriveReport.h"

#include <QChar>

#include <algorithm>
#include <array>

namespace halvora::test_screen {

// The result is a code, not a scale: critical is 2, attention 1 and good 3. Taking the larger of
// two results would therefore rank good above critical; the order of the checks below is what sets
// the priority.
int worstLevel(const std::vector<InfoRow>& rows)
{
    const auto has = [&rows](diagnostics::Level level) {
        return std::any_of(rows.begin(), rows.end(), [level](const InfoRow& row) { return row.level == level; });
    };
    if (has(diagnostics::Level::Critical))
        return 2;
    if (has(diagnostics::Level::Attention))
        return 1;
    if (has(diagnostics::Level::Good))
        return 3;
    return 0;
}

QString ratingText(int rating, bool german)
{
    switch (rating) {
    case 1:
        return german ? QStringLiteral("Auffällig") : QStringLiteral("Attention");
    case 2:
        return german ? QStringLiteral("Kritisch") : QStringLiteral("Critical");
    case 3:
        return german ? QStringLiteral("In Ordnung") : QStringLiteral("Healthy");
    default:
        return german ? QStringLiteral("Keine Bewertung möglich") : QStringLiteral("No rating possible");
    }
}

const InfoRow* findRow(const std::vector<InfoRow>& rows, const QStringList& needles)
{
    // Row order decides before needle order: an early row that matches the last needle beats a
    // later row that matches the first. The result points into `rows`, so it is valid only while
    // that vector lives unchanged.
    for (const InfoRow& row : rows) {
        const QString key = QString::fromStdString(row.key).toLower();
        for (const QString& needle : needles)
            if (key.contains(needle))
                return &row;
    }
    return nullptr;
}

std::optional<double> leadingNumber(const QString& text)
{
    // Text before the first digit or stop is skipped, and the first other character after it ends
    // the run, so "3 % of 100" leaves "3".
    QString run;
    for (const QChar c : text) {
        if (c.isNumber() || c == QLatin1Char('.'))
            run.append(c);
        else if (!run.isEmpty())
            break;
    }
    int stops = 0;
    int digits = 0;
    for (const QChar c : run) {
        if (c == QLatin1Char('.'))
            ++stops;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            ++digits;
        else
            return std::nullopt;  // a digit of another script, a fraction sign: no C-locale number
    }
    if (digits == 0 || stops > 1)
        return std::nullopt;
    // Only ASCII digits and one full stop are left, which strtod reads the
    // same in every locale but for the decimal point: parse it by hand.
    const QByteArray ascii = run.toLatin1();
    // For "12.5" the digits before the stop build 1, then 12; after it the scale drops to 0.1 and
    // adds 5 * 0.1, which gives 12.5.
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    bool afterStop = false;
    for (const char c : ascii) {
        if (c == '.') {
            afterStop = true;
        } else if (afterStop) {
            scale /= 10;
            fraction += (c - '0') * scale;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    return whole + fraction;
}

std::optional<double> lifeFigure(const std::vector<InfoRow>& summary)
{
    const InfoRow* wear = findRow(summary, {QStringLiteral("verschlei"), QStringLiteral("wear")});
    if (!wear)
        return std::nullopt;
    const auto used = leadingNumber(QString::fromStdString(wear->value));
    if (!used)
        return std::nullopt;
    // A wear of 3 gives 97. Drives can report wear above 100, and 120 would give -20, so the
    // result stops at 0. The parsed number carries no sign, so the result can't exceed 100.
    return std::max(100.0 - *used, 0.0);
}

std::vector<InfoRow> allRows(const diagnostics::DriveReport& report)
{
    // The summary goes first because findRow takes the first match: a label found in both the
    // summary and a section is then read from the summary.
    std::vector<InfoRow> rows = report.summary;
    for (const diagnostics::InfoSection& section : report.sections)
        rows.insert(rows.end(), section.rows.begin(), section.rows.end());
    return rows;
}

std::vector<Tile> keyTiles(const std::vector<InfoRow>& rows)
{
    struct Line {
        const char* german;
        const char* english;
        const char* symbol;
    };
    // Lower-case stems, as findRow needs them; "verschlei" matches "Verschleiß" whatever follows
    // the stem. The order here is the order of the tiles.
    static constexpr std::array<Line, 9> kLines{{
        {"temperatur", "temperature", "thermometer.medium"},
        {"verschlei", "wear", "gauge.with.dots.needle.67percent"},
        {"ersatzspeicher verf", "available spare", "square.stack.3d.up.fill"},
        {"geschriebene datenmenge", "data written", "arrow.down.doc"},
        {"gelesene datenmenge", "data read", "arrow.up.doc"},
        {"betriebsstunden", "power-on", "clock"},
        {"einschaltvorg", "power cycles", "power"},
        {"unsichere", "unsafe", "bolt.slash"},
        {"medien", "media", "exclamationmark.triangle.fill"},
    }};
    std::vector<Tile> tiles;
    for (const Line& line : kLines) {
        const InfoRow* row = findRow(rows, {QString::fromUtf8(line.german), QString::fromUtf8(line.english)});
        if (row)
            tiles.push_back({QString::fromUtf8(line.symbol), QString::fromStdString(row->key),
                             QString::fromStdString(row->value), static_cast<int>(row->level)});
    }
    return tiles;
}

QString sizeLabel(int mebibytes)
{
    if (mebibytes < 1024)
        return QString::number(mebibytes) + QStringLiteral(" MiB");
    return QString::number(mebibytes / 1024) + QStringLiteral(" GiB");
}

QString rateText(double mbps)
{
    return QString::asprintf(mbps < 1000 ? "%.1f" : "%.0f", mbps);
}

}  // namespace halvora::test_screen
