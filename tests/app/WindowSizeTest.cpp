#include "ShellFixture.h"

#include "ui/WindowRules.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>

#include <algorithm>

namespace halvora::test {
namespace {

// A label is clipped when it has less room than its size hint asks for: a
// wrapping label in height at its width, any other in width. Labels inside
// a scroll area have all the room they ask for (the area scrolls).
QStringList clippedLabels(QWidget* window)
{
    QStringList clipped;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        const QSize need = label->minimumSizeHint();
        const bool enough = label->wordWrap() ? label->height() >= label->heightForWidth(label->width()) - 1
                                              : label->width() >= need.width() - 1;
        if (!enough)
            clipped << label->text().left(40) +
                           QStringLiteral(" (%1x%2, needs %3)")
                               .arg(label->width())
                               .arg(label->height())
                               .arg(label->wordWrap() ? label->heightForWidth(label->width()) : need.width());
    }
    return clipped;
}

class WindowSize : public ShellFixture {};

TEST_F(WindowSize, EveryWindowFitsALaptopScreenWithAPanelInBothLanguages)
{
    shell->openWindow(QStringLiteral("about"));
    shell->openWindow(QStringLiteral("help"));
    for (const char* language : {"en", "de"}) {
        ui::LangStore::shared().setCode(QString::fromLatin1(language));
        for (QMainWindow* window : {shell->mainWindow(), shell->aboutWindow(), shell->helpWindow()}) {
            ASSERT_NE(window, nullptr);
            SCOPED_TRACE(std::string(language) + " " + window->windowTitle().toStdString());
            QCoreApplication::processEvents();
            const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
            EXPECT_TRUE(ui::fitsSmallScreen(minimum)) << minimum.width() << "x" << minimum.height();
            window->resize(minimum);
            QTest::qWait(200);
            const QStringList clipped = clippedLabels(window);
            EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QStringLiteral(" | ")).toStdString();
        }
    }
    ui::LangStore::shared().setCode(QStringLiteral("en"));
}

TEST_F(WindowSize, TheAboutWindowOpensCentredOverTheMainWindow)
{
    shell->mainWindow()->move(200, 50);
    shell->openWindow(QStringLiteral("about"));
    QMainWindow* about = shell->aboutWindow();
    ASSERT_NE(about, nullptr);
    const QPoint mainCentre = shell->mainWindow()->frameGeometry().center();
    const QRect frame = about->frameGeometry();
    // Centred over the main window, moved only as far as it takes to stay
    // on the screen (the offscreen screen is small).
    const QRect room = about->screen()->availableGeometry();
    auto placed = [](int centre, int size, int low, int high) {
        return std::clamp(centre - size / 2, low, std::max(low, high - size + 1));
    };
    EXPECT_LE(std::abs(frame.left() - placed(mainCentre.x(), frame.width(), room.left(), room.right())), 4);
    EXPECT_LE(std::abs(frame.top() - placed(mainCentre.y(), frame.height(), room.top(), room.bottom())), 4);
}

}  // namespace
}  // namespace halvora::test
