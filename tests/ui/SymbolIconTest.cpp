/*
 * Draws the symbols into images and checks their pixels. coverage() sorts the pixels by alpha and
 * compares the colour of the covered ones, so a test can tell a real drawing from an empty image
 * or a filled square. symbolPixmap() is given its colour, while symbolIcon() takes it from the
 * application's palette when the icon theme has no icon of that name.
 */
#include "ui/SymbolIcon.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

namespace halvora::ui {
namespace {

// Counts the pixels the colour covers and those it leaves clear, checking
// every covered pixel carries `color`.
struct Coverage {
    int inked = 0;
    int clear = 0;
};

// Pixels with an alpha from 10 to 200 are soft edges and count in neither field, so the two sums
// can stay below width times height.
Coverage coverage(const QImage& image, const QColor& color, const char* name)
{
    Coverage result;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200) {
                ++result.inked;
                // Rounding in partly transparent pixels can shift a channel slightly, hence the
                // tolerance of 2.
                EXPECT_NEAR(c.red(), color.red(), 2) << name;
                EXPECT_NEAR(c.green(), color.green(), 2) << name;
                EXPECT_NEAR(c.blue(), color.blue(), 2) << name;
            } else if (c.alpha() < 10) {
                ++result.clear;
            }
        }
    }
    return result;
}

// The imaging screen's symbols, the About window's and the manual's, drawn once each.
const char* const kNames[] = {"arrow.clockwise",
                              "arrow.clockwise.circle",
                              "play.fill",
                              "pause.fill",
                              "stop.fill",
                              "hourglass",
                              "xmark.octagon.fill",
                              "checkmark.circle.fill",
                              "pause.circle.fill",
                              "exclamationmark.triangle.fill",
                              "stop.circle.fill",
                              "globe",
                              "lock.fill",
                              "exclamationmark.shield.fill",
                              "doc.text.fill",
                              "book.fill",
                              "folder",
                              "gearshape",
                              "checklist",
                              "externaldrive.fill",
                              "lock.shield.fill",
                              "play.circle.fill",
                              "macwindow",
                              "internaldrive.fill",
                              "doc.badge.plus",
                              "slider.horizontal.3",
                              "square.stack.3d.up.fill",
                              "chart.line.uptrend.xyaxis",
                              "scope",
                              "map.fill",
                              "arrow.uturn.forward.circle.fill",
                              "shield.fill",
                              "questionmark.circle.fill",
                              "speedometer",
                              "lifepreserver",
                              "arrow.counterclockwise.circle.fill",
                              "info.circle.fill"};

TEST(SymbolIcon, EverySymbolHasADrawingInItsColour)
{
    const QColor orange(255, 149, 0);
    for (const char* name : kNames) {
        // A symbol needs both: a theme name for the icon and a drawing of its own for the pixmap.
        EXPECT_FALSE(themeIconName(name).empty()) << name;
        EXPECT_FALSE(symbolIcon(name).isNull()) << name;
        const QImage image = symbolPixmap(name, orange, 32).toImage();
        // Stops here on a null pixmap, whose image has no pixels to count.
        ASSERT_EQ(image.size(), QSize(32, 32)) << name;
        const Coverage seen = coverage(image, orange, name);
        // A 32 by 32 image has 1024 pixels. More than 60 covered rules out a blank one, more than
        // 60 clear a solid square.
        EXPECT_GT(seen.inked, 60) << name;
        EXPECT_GT(seen.clear, 60) << name;
    }
}

TEST(SymbolIcon, DevicePixelRatioScalesTheDrawing)
{
    // 16 logical pixels at a ratio of 2.0 give an image of 32 by 32 device pixels.
    const QPixmap pixmap = symbolPixmap("globe", Qt::blue, 16, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);
}

TEST(SymbolIcon, WithoutAThemeIconTheDrawingTakesTheButtonTextColour)
{
    // A colour no artwork has of its own, so untinted artwork would show.
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::ButtonText, QColor(200, 30, 160));
    // The palette belongs to the whole application, so it is put back on both ways out, the skip
    // and the normal end.
    QApplication::setPalette(palette);
    for (const char* name : {"book.fill", "pause.fill"}) {
        // Passed with its length, so the text need not end in a zero byte.
        const QString theme =
            QString::fromUtf8(themeIconName(name).data(), static_cast<qsizetype>(themeIconName(name).size()));
        if (QIcon::hasThemeIcon(theme)) {
            QApplication::setPalette(saved);
            GTEST_SKIP() << "the icon theme has " << theme.toStdString() << ", so the drawing is not used";
        }
        // No colour is passed here, so it can only come from the palette set above.
        const QImage image = symbolIcon(name).pixmap(24).toImage();
        EXPECT_GT(coverage(image, QColor(200, 30, 160), name).inked, 20) << name;
    }
    QApplication::setPalette(saved);
}

TEST(SymbolIcon, CutOutsStayTransparent)
{
    // The checkmark inside the filled circle is a cut-out: the colour must
    // not cover it.
    const QImage image = symbolPixmap("checkmark.circle.fill", QColor(0, 0, 255), 32).toImage();
    EXPECT_GT(image.pixelColor(3, 16).alpha(), 200);  // the circle's edge
    // The limit of 60 leaves room for a soft edge at the stroke.
    EXPECT_LT(image.pixelColor(14, 21).alpha(), 60);  // the checkmark's corner
}

TEST(SymbolIcon, UnknownNamesGiveNothing)
{
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
    EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, 16).isNull());
    // A known name with size 0 also gives a null pixmap.
    EXPECT_TRUE(symbolPixmap("globe", Qt::red, 0).isNull());
    EXPECT_TRUE(themeIconName("").empty());
}

}  // namespace
}  // namespace halvora::ui
