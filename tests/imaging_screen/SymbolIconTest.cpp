/*
 * Renders the screen's symbols into small images and inspects single pixels, so a missing drawing,
 * a wrong colour or a filled cut-out shows up without comparing whole pictures.
 */
#include "imaging_screen/SymbolIcon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace halvora::imaging_screen {
namespace {

TEST(SymbolIcon, EverySymbolOfTheScreenHasADrawingInItsColour)
{
    const char* const names[] = {"arrow.clockwise",      "arrow.clockwise.circle", "play.fill",
                                 "pause.fill",           "stop.fill",              "hourglass",
                                 "xmark.octagon.fill",   "checkmark.circle.fill",  "pause.circle.fill",
                                 "exclamationmark.triangle.fill", "stop.circle.fill"};
    for (const char* name : names) {
        EXPECT_FALSE(themeIconName(name).empty()) << name;
        EXPECT_FALSE(symbolIcon(name).isNull()) << name;
        const QImage image = symbolPixmap(name, QColor(255, 149, 0), 32).toImage();
        // Has to stop the test on a mismatch, because the loops below read pixels up to 31 in both
        // directions.
        ASSERT_EQ(image.size(), QSize(32, 32)) << name;
        int inked = 0;
        int clear = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Colour is compared on nearly opaque pixels only. Smoothed edges with an alpha
                // from 10 to 200 count as neither inked nor clear, and the tolerance of 2 allows
                // for rounding.
                if (c.alpha() > 200) {
                    ++inked;
                    EXPECT_NEAR(c.red(), 255, 2) << name;
                    EXPECT_NEAR(c.green(), 149, 2) << name;
                } else if (c.alpha() < 10) {
                    ++clear;
                }
            }
        }
        // Of 1024 pixels more than 60 must be drawn and more than 60 left empty, which rules out
        // both a blank image and a solid square.
        EXPECT_GT(inked, 60) << name;
        EXPECT_GT(clear, 60) << name;
    }
}

TEST(SymbolIcon, CutOutsStayTransparent)
{
    // The checkmark inside the filled circle is a cut-out: the colour must
    // not cover it.
    const QImage image = symbolPixmap("checkmark.circle.fill", QColor(0, 0, 255), 32).toImage();
    EXPECT_GT(image.pixelColor(3, 16).alpha(), 200);   // the circle's edge
    // The limit is not zero, as smoothing may leave a little colour at the corner.
    EXPECT_LT(image.pixelColor(14, 21).alpha(), 60);   // the checkmark's corner
}

TEST(SymbolIcon, UnknownNamesGiveNothing)
{
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());
    EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, 16).isNull());
    EXPECT_TRUE(themeIconName("").empty());
}

}  // namespace
}  // namespace halvora::imaging_screen
