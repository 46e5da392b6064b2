/*
 * Paints the manual's explanatory diagrams, in English or German, into images. drawDiagram looks
 * up an id and calls the matching function, which creates a Canvas, places shapes and labels at
 * fixed coordinates and ends with finish(). The helpers share the canvas's one painter, so the
 * pen, brush and font set by one call are still there for the next. Text drawing with QPainter
 * needs a QGuiApplication to exist first.
 */
#include "Diagrams.h"

#include "ui/Brand.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <vector>

namespace halvora::manual_figures {

namespace {

// Coordinates are in units of a 660-wide page and the painter scales them up, so an image comes
// out 1320 pixels wide. Changing the scale alters the sharpness, not the layout.
constexpr qreal kScale = 2.0;
constexpr int kWidth = 660;

const QColor kInk(38, 38, 42);
const QColor kMuted(110, 110, 118);
const QColor kPaper(250, 250, 248);
const QColor kGreen(52, 199, 89);
const QColor kOrange(255, 149, 0);
const QColor kRed(255, 59, 48);
const QColor kGrey(200, 200, 204);

// With an alpha below 1 the fill lets the background through: 0.16 gives a pale tint of the brand
// colour.
QColor brand(float alpha = 1.0f)
{
    QColor c = ui::brandColor();
    c.setAlphaF(alpha);
    return c;
}

// The brand green is very bright: lines and text in it are drawn darker so
// they stay readable on white.
QColor brandInk()
{
    // A factor of 185 divides the colour's brightness by 1.85.
    return ui::brandColor().darker(185);
}

// Picks one of two literals and reads it as UTF-8, which the umlauts and typographic quotes need.
// It has nothing to do with Qt's translation files.
QString tr(bool german, const char* en, const char* de)
{
    return QString::fromUtf8(german ? de : en);
}

// One diagram in progress. The painter works on the `image` member, which is declared first and so
// destroyed last; swapping the two would destroy the image while the painter is still active on
// it.
struct Canvas {
    QImage image;
    QPainter painter;

    explicit Canvas(int height) : image(int(kWidth * kScale), int(height * kScale), QImage::Format_ARGB32)
    {
        // A new QImage has undefined pixels, so the paper colour must cover it before anything is
        // drawn.
        image.fill(kPaper);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // Everything after this uses page units; a Canvas(300) has 600 pixel rows.
        painter.scale(kScale, kScale);
    }
    // Ends painting before the image is handed out, so it must be the last call on a canvas.
    QImage finish()
    {
        painter.end();
        return image;
    }

    void font(qreal size, bool bold = false, bool mono = false)
    {
        QFont f(mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
        // Pixel sizes are whole numbers and halves round up: 10.5 becomes 11 and 11.5 becomes 12.
        // Sizes 10.5 and 11 therefore look the same.
        f.setPixelSize(int(std::lround(size)));
        f.setBold(bold);
        painter.setFont(f);
    }
    // The flags given here replace the centring, and word wrap is added in each case. The pen
    // keeps the text colour afterwards.
    void text(const QRectF& box, const QString& s, const QColor& color, int flags = Qt::AlignCenter)
    {
        painter.setPen(color);
        painter.drawText(box, flags | Qt::TextWordWrap, s);
    }
    // fillPath takes its own colour, but drawPath also fills with the painter's current brush. The
    // outline is therefore right only while the brush is NoBrush, which is why code that sets a
    // brush resets it afterwards.
    void box(const QRectF& r, const QColor& fill, const QColor& line, qreal radius = 10, qreal width = 1.5)
    {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        painter.fillPath(path, fill);
        // A fully transparent line colour means no outline; the legend's swatches use this.
        if (line.alpha() > 0) {
            painter.setPen(QPen(line, width));
            painter.drawPath(path);
        }
    }
    void arrow(QPointF from, QPointF to, const QColor& color, qreal width = 2.0, bool dashed = false)
    {
        QPen pen(color, width, dashed ? Qt::DashLine : Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        const QLineF line(from, to);
        const qreal head = 9;
        // The shaft stops 9 units before the end, so its round cap does not stick out past the
        // tip. From (176, 144) to (246, 144) the length is 70, the factor 1 - 9/70 = 0.871 and the
        // shaft ends at x = 237. The inner max prevents a division by zero, the outer one keeps
        // the end from falling behind the start when the arrow is shorter than its head.
        const QLineF shaft(from, line.pointAt(std::max(0.0, 1.0 - head / std::max(line.length(), 1.0))));
        painter.drawLine(shaft);
        const qreal angle = std::atan2(to.y() - from.y(), to.x() - from.x());
        QPolygonF tip;
        // The two rear corners lie 9 units from the tip, 0.45 radians to either side of the
        // direction. That makes a head about 8.1 units long and 7.8 wide.
        tip << to << to - QPointF(std::cos(angle - 0.45) * head, std::sin(angle - 0.45) * head)
            << to - QPointF(std::cos(angle + 0.45) * head, std::sin(angle + 0.45) * head);
        // Leaves the painter without a pen, so whoever draws lines after an arrow must set one.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(tip);
        painter.setBrush(Qt::NoBrush);
    }
    void title(const QString& s)
    {
        font(15, true);
        text(QRectF(20, 12, kWidth - 40, 24), s, kInk, Qt::AlignLeft | Qt::AlignVCenter);
    }
};

// A drive drawn as a rounded slab with a status light.
void drive(Canvas& c, const QRectF& r, const QString& name, const QString& detail)
{
    c.box(r, Qt::white, kMuted, 8);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(brand());
    c.painter.drawEllipse(QPointF(r.right() - 14, r.bottom() - 14), 4, 4);
    // Without this reset the next outline would be filled in the brand colour.
    c.painter.setBrush(Qt::NoBrush);
    c.font(13, true);
    c.text(QRectF(r.left() + 8, r.top() + 10, r.width() - 16, 20), name, kInk);
    c.font(11);
    c.text(QRectF(r.left() + 8, r.top() + 32, r.width() - 16, r.height() - 48), detail, kMuted);
}

// A file tile with a folded corner, its name in monospace.
void fileTile(Canvas& c, const QRectF& r, const QString& name, const QString& what, const QColor& accent)
{
    QPainterPath page;
    // The corner is only cut off, 12 units along each side; closeSubpath adds the left edge back
    // to the start.
    const qreal fold = 12;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    c.painter.fillPath(page, Qt::white);
    c.painter.setPen(QPen(accent, 1.5));
    c.painter.drawPath(page);
    c.font(11.5, true, true);
    c.text(QRectF(r.left() + 4, r.top() + 10, r.width() - 8, 18), name, kInk);
    c.font(10.5);
    c.text(QRectF(r.left() + 4, r.top() + 30, r.width() - 8, r.height() - 34), what, kMuted);
}

QImage principle(bool de)
{
    Canvas c(300);
    c.title(tr(de, "The principle", "Das Prinzip"));
    drive(c, QRectF(24, 84, 150, 120), tr(de, "Source drive", "Quelllaufwerk"),
          tr(de, "failing, e.g. /dev/sdb\nonly read", "defekt, z. B. /dev/sdb\nwird nur gelesen"));
    c.box(QRectF(250, 74, 160, 140), brand(0.16f), brandInk(), 14, 2);
    c.font(16, true);
    c.text(QRectF(250, 86, 160, 24), QStringLiteral("Halvora"), kInk);
    c.font(11);
    c.text(QRectF(258, 114, 144, 92),
           tr(de, "reads block by block\nin five passes,\nwithout file system",
              "liest Block für Block\nin fünf Durchgängen,\nohne Dateisystem"),
           kInk);
    c.arrow(QPointF(176, 144), QPointF(246, 144), brandInk(), 2.5);
    c.font(10.5, true);
    c.text(QRectF(170, 120, 82, 18), tr(de, "read only", "nur lesen"), brandInk());
    // Nothing ever goes back to the source.
    c.arrow(QPointF(246, 176), QPointF(180, 176), kRed, 1.5, true);
    // arrow() left no pen, so the cross needs its own. It spans 206 to 220 and 168 to 184, which
    // puts its centre at (213, 176), the middle of the dashed arrow.
    c.painter.setPen(QPen(kRed, 2));
    c.painter.drawLine(QPointF(206, 168), QPointF(220, 184));
    c.painter.drawLine(QPointF(220, 168), QPointF(206, 184));
    c.font(10);
    c.text(QRectF(170, 186, 82, 18), tr(de, "never writes", "schreibt nie"), kRed);
    fileTile(c, QRectF(486, 62, 150, 80), QStringLiteral(".img"),
             tr(de, "the image: every\nreadable block", "das Abbild: jeder\nlesbare Block"), brandInk());
    fileTile(c, QRectF(486, 156, 150, 80), QStringLiteral(".img.mapfile"),
             tr(de, "which block is read,\nwhich is bad", "welcher Block gelesen,\nwelcher defekt ist"), brandInk());
    // The arrows start 2 units right of the box, which ends at 410, and stop 4 units before the
    // tiles at 486.
    c.arrow(QPointF(412, 126), QPointF(482, 102), brandInk());
    c.arrow(QPointF(412, 162), QPointF(482, 196), brandInk());
    c.font(11);
    c.text(QRectF(24, 252, 612, 36),
           tr(de, "You go on working with the image; the damaged drive stays untouched.",
              "Du arbeitest mit dem Abbild weiter; das beschädigte Laufwerk bleibt unberührt."),
           kMuted);
    return c.finish();
}

QImage perm(bool de)
{
    Canvas c(330);
    c.title(tr(de, "Interface and helper", "Oberfläche und Helfer"));
    c.box(QRectF(20, 90, 150, 120), Qt::white, kMuted, 12);
    c.font(14, true);
    c.text(QRectF(20, 102, 150, 22), tr(de, "Interface", "Oberfläche"), kInk);
    c.font(11);
    c.text(QRectF(28, 128, 134, 74), tr(de, "runs as you,\nshows progress", "läuft als du,\nzeigt den Fortschritt"),
           kMuted);
    c.box(QRectF(490, 90, 150, 120), brand(0.16f), brandInk(), 12, 2);
    c.font(14, true);
    c.text(QRectF(490, 102, 150, 22), tr(de, "Helper", "Helfer"), kInk);
    c.font(11);
    c.text(QRectF(498, 128, 134, 74),
           tr(de, "root, started with\npkexec or sudo", "root, gestartet mit\npkexec oder sudo"), kInk);
    // The temporary folder with the three files.
    c.box(QRectF(210, 52, 240, 230), QColor(240, 240, 236), kGrey, 12);
    c.font(11, true);
    c.text(QRectF(210, 58, 240, 18), tr(de, "temporary folder", "temporärer Ordner"), kMuted);
    // `toHelper` gives the direction of flow: the job and the control file go from the interface
    // to the helper, the status comes back.
    const struct {
        const char* name;
        const char* en;
        const char* de;
        bool toHelper;
    } files[] = {
        {"job.json", "the job: source, image, options", "der Auftrag: Quelle, Abbild, Optionen", true},
        {"status.json", "progress, block map, log", "Fortschritt, Blockkarte, Protokoll", false},
        {"control", "run · pause · resume · stop", "run · pause · resume · stop", true},
    };
    for (int i = 0; i < 3; ++i) {
        // Tiles are 54 high at a spacing of 64, so their tops are at 84, 148 and 212. The last one
        // ends at 266, inside the folder, which ends at 282; a fourth would not fit.
        const QRectF tile(238, 84 + i * 64, 184, 54);
        fileTile(c, tile, QString::fromUtf8(files[i].name), tr(de, files[i].en, files[i].de), kMuted);
        const qreal y = tile.center().y();
        // Both arrows of a row point the same way, so each file reads as one path from its writer
        // through the folder to its reader.
        if (files[i].toHelper) {
            c.arrow(QPointF(172, y), QPointF(234, y), brandInk());
            c.arrow(QPointF(424, y), QPointF(486, y), brandInk());
        } else {
            c.arrow(QPointF(486, y), QPointF(424, y), brandInk());
            c.arrow(QPointF(234, y), QPointF(172, y), brandInk());
        }
    }
    c.font(10.5);
    c.text(QRectF(470, 228, 190, 40),
           tr(de, "reads the drive,\nwrites image and mapfile", "liest das Laufwerk,\nschreibt Abbild und Mapfile"),
           kMuted);
    c.text(QRectF(0, 228, 190, 40),
           tr(de, "writes the job,\nreads the status", "schreibt den Auftrag,\nliest den Status"), kMuted);
    return c.finish();
}

// One strip of the drive: a list of (share, colour) runs.
using Strip = std::vector<std::pair<double, QColor>>;

// The shares are fractions of the width and should add up to 1. This is not checked: a smaller sum
// leaves the right end unpainted, and a larger one is cut off by the clip.
void strip(Canvas& c, const QRectF& r, const Strip& runs)
{
    QPainterPath outline;
    outline.addRoundedRect(r, 4, 4);
    // The clip gives the square fills rounded ends. save and restore keep it to this block; left
    // in place, it would also cut off the outer half of the outline below.
    c.painter.save();
    c.painter.setClipPath(outline);
    qreal x = r.left();
    for (const auto& [share, color] : runs) {
        const qreal w = share * r.width();
        // The extra half unit covers the faint seam that antialiasing leaves between neighbours.
        // The next run paints over it, and after the last one the clip removes it.
        c.painter.fillRect(QRectF(x, r.top(), w + 0.5, r.height()), color);
        x += w;
    }
    c.painter.restore();
    c.painter.setPen(QPen(kMuted, 1));
    c.painter.drawPath(outline);
}

void legend(Canvas& c, qreal y, bool de)
{
    const struct {
        QColor color;
        const char* en;
        const char* de;
    } items[] = {
        {kGreen, "read", "gelesen"},
        {kOrange, "still being rescued", "wird noch gerettet"},
        {kRed, "unreadable", "unlesbar"},
        {kGrey, "not yet tried", "noch nicht versucht"},
    };
    // Starts at the same x as the strips in passes(), so swatches and strips line up.
    qreal x = 172;
    c.font(11);
    for (const auto& item : items) {
        c.box(QRectF(x, y, 12, 12), item.color, Qt::transparent, 3);
        const QString label = tr(de, item.en, item.de);
        c.text(QRectF(x + 18, y - 3, 140, 18), label, kInk, Qt::AlignLeft | Qt::AlignVCenter);
        // Advances by the label's measured width, so the gaps stay even in both languages. A label
        // 30 units wide puts the next swatch 18 + 30 + 22 = 70 further right. The measurement uses
        // the painter's font, so font() has to come before the loop.
        x += 18 + QFontMetricsF(c.painter.font()).horizontalAdvance(label) + 22;
    }
}

QImage passes(bool de)
{
    Canvas c(330);
    c.title(tr(de, "A failing zone, pass by pass", "Eine Fehlerzone, Durchgang für Durchgang"));
    // One strip for each stage, each adding up to 1. The second row, for example, is 0.30 + 0.03 +
    // 0.09 + 0.03 + 0.07 + 0.48. The red share shrinks from 0.011 in the fifth row to 0.008 in the
    // last, which shows the gain from retrying; keep both properties when changing a number.
    const Strip rows[] = {
        {{1.0, kGrey}},
        {{0.30, kGreen}, {0.03, kOrange}, {0.09, kGrey}, {0.03, kOrange}, {0.07, kGrey}, {0.48, kGreen}},
        {{0.30, kGreen},
         {0.03, kOrange},
         {0.04, kGreen},
         {0.02, kOrange},
         {0.03, kGreen},
         {0.03, kOrange},
         {0.02, kOrange},
         {0.05, kGreen},
         {0.48, kGreen}},
        {{0.31, kGreen},
         {0.012, kOrange},
         {0.048, kGreen},
         {0.008, kOrange},
         {0.052, kGreen},
         {0.014, kOrange},
         {0.556, kGreen}},
        {{0.315, kGreen}, {0.004, kRed}, {0.06, kGreen}, {0.002, kRed}, {0.06, kGreen}, {0.005, kRed}, {0.554, kGreen}},
        {{0.315, kGreen},
         {0.003, kRed},
         {0.063, kGreen},
         {0.001, kRed},
         {0.062, kGreen},
         {0.004, kRed},
         {0.552, kGreen}},
    };
    // Matched to `rows` by index, with English first and German second. A further stage needs an
    // entry in both arrays and a higher loop bound.
    const char* labels[][2] = {
        {"before the start", "vor dem Start"},       {"1 · Copying", "1 · Kopieren"},
        {"2 · Filling gaps", "2 · Lücken füllen"},   {"3 · Trimming", "3 · Trimmen"},
        {"4 · Sector by sector", "4 · Sektorweise"}, {"5 · Retrying", "5 · Wiederholen"},
    };
    for (int i = 0; i < 6; ++i) {
        // The sixth row starts at 242 and its strip ends at 264, above the legend at 290. A
        // seventh would start at 280 and run into it.
        const qreal y = 52 + i * 38;
        // Only the passes are bold; row 0 shows the state before the first one.
        c.font(11.5, i > 0);
        c.text(QRectF(20, y, 150, 24), QString::fromUtf8(labels[i][de ? 1 : 0]), kInk,
               Qt::AlignLeft | Qt::AlignVCenter);
        strip(c, QRectF(172, y + 2, 468, 20), rows[i]);
    }
    legend(c, 290, de);
    return c.finish();
}

QImage states(bool de)
{
    Canvas c(340);
    c.title(tr(de, "States of a run", "Zustände eines Laufs"));
    struct Node {
        QRectF r;
        const char* en;
        const char* de;
        QColor fill;
    };
    // The arrows and captions below use coordinates worked out from these boxes by hand, so moving
    // a box means moving them too.
    const Node nodes[] = {
        {QRectF(24, 140, 110, 44), "Starting …", "Startet …", Qt::white},
        {QRectF(200, 140, 120, 44), "Running", "Läuft", brand(0.25f)},
        {QRectF(200, 48, 120, 44), "Paused", "Pausiert", QColor(255, 236, 204)},
        {QRectF(400, 48, 230, 44), "Halted: check the drive", "Angehalten: Laufwerk prüfen", QColor(255, 236, 204)},
        {QRectF(400, 140, 230, 44), "Stopped (resumable)", "Gestoppt (fortsetzbar)", QColor(232, 232, 236)},
        {QRectF(200, 252, 120, 44), "Finished", "Fertig", brand(0.45f)},
        {QRectF(400, 252, 230, 44), "Error", "Fehler", QColor(255, 214, 212)},
    };
    for (const Node& n : nodes) {
        // A radius of 22 is half the height of 44, which gives the boxes fully round ends.
        c.box(n.r, n.fill, kMuted, 22);
        c.font(12.5, true);
        c.text(n.r, tr(de, n.en, n.de), kInk);
    }
    const QColor a = brandInk();
    c.arrow(QPointF(134, 162), QPointF(198, 162), a);
    c.arrow(QPointF(250, 138), QPointF(250, 94), a);             // pause
    c.arrow(QPointF(270, 94), QPointF(270, 138), a);             // resume
    c.arrow(QPointF(322, 152), QPointF(420, 94), kOrange);       // drive gone
    // Ends lower on the "Running" box than the orange arrow starts, at 168 and not 152, so the two
    // do not lie on top of each other.
    c.arrow(QPointF(420, 94), QPointF(322, 168), a, 1.5, true);  // resume once it is back
    c.arrow(QPointF(322, 172), QPointF(398, 172), a);            // stop
    // The two ways a run ends by itself leave from the bottom edge: straight down to "Finished",
    // and in red across to "Error".
    c.arrow(QPointF(260, 186), QPointF(260, 250), a);
    c.arrow(QPointF(300, 186), QPointF(410, 250), kRed);
    c.font(10.5);
    c.text(QRectF(130, 104, 116, 20), tr(de, "Pause", "Pause"), kMuted, Qt::AlignRight | Qt::AlignVCenter);
    c.text(QRectF(274, 104, 110, 20), tr(de, "Resume", "Fortsetzen"), kMuted, Qt::AlignLeft | Qt::AlignVCenter);
    c.text(QRectF(330, 184, 80, 18), tr(de, "Stop", "Stopp"), kMuted);
    c.text(QRectF(96, 200, 156, 36), tr(de, "all passes done", "alle Durchgänge fertig"), kMuted,
           Qt::AlignRight | Qt::AlignVCenter);
    c.text(QRectF(400, 192, 230, 40),
           tr(de, "continue later with “Create image”: the mapfile keeps every block",
              "später mit „Abbild erstellen“ fortsetzen: Das Mapfile kennt jeden Block"),
           kMuted);
    c.text(QRectF(400, 98, 230, 36),
           tr(de, "the drive stopped answering; “Resume” once it is back",
              "Laufwerk antwortet nicht; „Fortsetzen“, sobald es wieder da ist"),
           kMuted);
    return c.finish();
}

QImage ranges(bool de)
{
    Canvas c(320);
    c.title(tr(de, "Three runs into the same image", "Drei Läufe in dasselbe Abbild"));
    const QRectF bar(150, 60, 480, 26);
    // The zone covers 0.42 to 0.58 of the drive. The same limits return in the caption below and
    // in `runs`, and all three must change together.
    strip(c, bar, {{0.42, kGreen.lighter(130)}, {0.16, QColor(255, 200, 190)}, {0.42, kGreen.lighter(130)}});
    c.font(11.5, true);
    c.text(QRectF(20, 60, 128, 26), tr(de, "the drive", "das Laufwerk"), kInk, Qt::AlignLeft | Qt::AlignVCenter);
    c.font(10.5);
    // Centred under the zone: it starts at 150 + 0.42 * 480 = 351.6 and is 76.8 wide.
    c.text(QRectF(bar.left() + 0.42 * bar.width(), 88, 0.16 * bar.width(), 18), tr(de, "failing zone", "Fehlerzone"),
           kRed);
    c.text(QRectF(bar.left() - 10, 88, 40, 16), QStringLiteral("0"), kMuted);
    c.text(QRectF(bar.right() - 40, 88, 50, 16), tr(de, "end", "Ende"), kMuted, Qt::AlignRight);
    // `from` and `to` are fractions of the drive. Together the three runs cover it without gap or
    // overlap, and the failing zone comes last, after the healthy parts.
    const struct {
        double from, to;
        const char* en;
        const char* de;
        const char* noteEn;
        const char* noteDe;
    } runs[] = {
        {0.0, 0.42, "Run 1: healthy", "Lauf 1: gesund", "from the start up to the zone", "vom Anfang bis zur Zone"},
        {0.58, 1.0, "Run 2: the rest", "Lauf 2: der Rest", "from the zone to the end", "von der Zone bis zum Ende"},
        {0.42, 0.58, "Run 3: failing zone", "Lauf 3: Fehlerzone", "small skip, no retries",
         "kleiner Sprung, keine Wiederholungen"},
    };
    for (int i = 0; i < 3; ++i) {
        const qreal y = 130 + i * 56;
        c.font(11.5, true);
        c.text(QRectF(20, y, 128, 24), tr(de, runs[i].en, runs[i].de), kInk, Qt::AlignLeft | Qt::AlignVCenter);
        Strip s;
        // Pads the run with pale grey to the full width, so its coloured part sits right below the
        // same part of the drive. Run 3 becomes 0.42 grey, 0.16 orange and 0.42 grey; a run
        // touching either end needs no padding there.
        if (runs[i].from > 0)
            s.push_back({runs[i].from, kGrey.lighter(112)});
        s.push_back({runs[i].to - runs[i].from, i == 2 ? kOrange : kGreen});
        if (runs[i].to < 1)
            s.push_back({1 - runs[i].to, kGrey.lighter(112)});
        strip(c, QRectF(bar.left(), y + 2, bar.width(), 20), s);
        c.font(10.5);
        const qreal x = bar.left() + runs[i].from * bar.width();
        // The note starts where its run starts but gets at least 300 units, since run 3 is only
        // 76.8 wide and its text would otherwise wrap.
        c.text(QRectF(x, y + 24, std::max(300.0, (runs[i].to - runs[i].from) * bar.width()), 18),
               tr(de, runs[i].noteEn, runs[i].noteDe), kMuted, Qt::AlignLeft | Qt::AlignVCenter);
    }
    return c.finish();
}

QImage after(bool de)
{
    Canvas c(330);
    c.title(tr(de, "After the image", "Nach dem Abbild"));
    // Draws one box with a heading and a body. `strong` adds the tint and the thicker frame, used
    // for the two ends of the path: the finished image and the rescued data.
    const auto step = [&](const QRectF& r, const QString& head, const QString& body, bool strong) {
        c.box(r, strong ? brand(0.18f) : QColor(Qt::white), strong ? brandInk() : kMuted, 12, strong ? 2 : 1.5);
        c.font(11.5, true);
        c.text(QRectF(r.left() + 4, r.top() + 8, r.width() - 8, 20), head, kInk);
        c.font(10.5);
        c.text(QRectF(r.left() + 4, r.top() + 30, r.width() - 8, r.height() - 34), body, kMuted);
    };
    step(QRectF(16, 120, 128, 84), tr(de, "Finished image", "Fertiges Abbild"),
         tr(de, "your backup:\nnever change it", "deine Sicherung:\nnie verändern"), true);
    step(QRectF(172, 120, 112, 84), tr(de, "Copy", "Kopie"),
         tr(de, "work only\non a copy", "nur an einer\nKopie arbeiten"), false);
    step(QRectF(320, 46, 176, 72), tr(de, "Recovery", "Wiederherstellen"),
         tr(de, "find and list files\n(chapter 18)", "Dateien finden und\nauflisten (Kapitel 18)"), false);
    step(QRectF(320, 130, 176, 72), tr(de, "Mount read-only", "Nur lesend einhängen"),
         tr(de, "look at the\nfile system", "das Dateisystem\nansehen"), false);
    step(QRectF(320, 214, 176, 72), tr(de, "Other tools", "Weitere Werkzeuge"),
         tr(de, "check first,\nthen repair", "erst prüfen,\ndann reparieren"), false);
    step(QRectF(524, 120, 128, 84), tr(de, "Rescued data", "Gerettete Daten"),
         tr(de, "on a healthy\ndrive", "auf einem\ngesunden Laufwerk"), true);
    const QColor a = brandInk();
    c.arrow(QPointF(146, 162), QPointF(168, 162), a);
    // Three arrows fan out from the copy, one to each kind of tool, and three more come together
    // again at the rescued data. No arrow leads from the finished image straight to a tool, in
    // keeping with its "never change it".
    c.arrow(QPointF(286, 150), QPointF(316, 84), a);
    c.arrow(QPointF(286, 162), QPointF(316, 166), a);
    c.arrow(QPointF(286, 174), QPointF(316, 248), a);
    c.arrow(QPointF(498, 84), QPointF(522, 144), a);
    c.arrow(QPointF(498, 166), QPointF(522, 164), a);
    c.arrow(QPointF(498, 248), QPointF(522, 184), a);
    return c.finish();
}

}  // namespace

// These ids must match the names in drawDiagram's table. One that is only listed here would give
// an empty image, and one that is only in the table would not be offered.
QStringList diagramIds()
{
    return {QStringLiteral("principle"), QStringLiteral("perm"),   QStringLiteral("passes"),
            QStringLiteral("states"),    QStringLiteral("ranges"), QStringLiteral("after")};
}

QImage drawDiagram(const QString& id, bool german)
{
    const std::pair<const char*, std::function<QImage(bool)>> table[] = {
        {"principle", principle}, {"perm", perm},     {"passes", passes},
        {"states", states},       {"ranges", ranges}, {"after", after},
    };
    for (const auto& [name, draw] : table) {
        if (id == QLatin1String(name))
            return draw(german);
    }
    // An unknown id gives a null image, which callers can detect with isNull().
    return {};
}

}  // namespace halvora::manual_figures
