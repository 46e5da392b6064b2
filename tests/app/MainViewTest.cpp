/*
 * Checks the main window as a whole: the tab picker, the three screens behind it and the splash on
 * top. The screens stay alive and shown together; a change of tab just moves which one is enabled
 * and takes the mouse, so their view models survive. The splash lies over the picker until a click
 * or its own delay hides it. showSplash() turns false first and the widget may go later, so the
 * tests poll until splash() is null.
 */
#include "support/qt/TestApp.h"

#include "app/MainView.h"
#include "app/SplashView.h"
#include "recovery_screen/RecoveryView.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "test_screen/TestView.h"
#include "test_screen/TestViewModel.h"
#include "ui/LangStore.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace halvora::app {
namespace {

class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs the application object before the first widget. The language store is shared by
        // the whole program and some tests leave it at "de", so it is set to "en" before each
        // test.
        test::testApp();
        ui::LangStore::shared().setCode(QStringLiteral("en"));
        owner = std::make_unique<MainView>();
        owner->resize(1180, 760);
        owner->show();
        // The visibility and hit checks need a window that is really on screen; if it does not get
        // there, the test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }

    recovery_screen::RecoveryView* recovery()
    {
        return qobject_cast<recovery_screen::RecoveryView*>(view().screen(MainView::kRecoveryTab));
    }
    test_screen::TestView* testScreen()
    {
        return qobject_cast<test_screen::TestView*>(view().screen(MainView::kTestTab));
    }
    // Only the chosen screen is on top and takes input; all are alive and shown.
    void expectOnlyShown(int tab)
    {
        for (int each : {MainView::kImagingTab, MainView::kTestTab, MainView::kRecoveryTab}) {
            QWidget* screen = view().screen(each);
            // isVisible stays true for a widget that others cover, so it cannot tell which screen
            // is in front; the lookup at the centre below does that.
            EXPECT_TRUE(screen->isVisible()) << "tab " << each;
            EXPECT_EQ(screen->isEnabled(), each == tab) << "tab " << each;
            EXPECT_EQ(screen->testAttribute(Qt::WA_TransparentForMouseEvents), each != tab) << "tab " << each;
        }
        QWidget* shown = view().screen(tab);
        // childAt gives the innermost child at a point, so a widget inside the screen counts as
        // well as the screen itself.
        QWidget* hit = shown->parentWidget()->childAt(shown->parentWidget()->rect().center());
        EXPECT_TRUE(hit == shown || shown->isAncestorOf(hit)) << "tab " << tab;
    }

    std::unique_ptr<MainView> owner;
    MainView& view() { return *owner; }
};

TEST_F(MainViewTest, PickerSegmentsComeInOrderWithTheirTags)
{
    // Tags come in display order and are not positions. segment() takes a tag: segment(2) is
    // "Recovery" in the middle, segment(1) the last one.
    EXPECT_EQ(view().picker()->tags(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(view().picker()->labels(), (QStringList{QStringLiteral("Create image"), QStringLiteral("Recovery"),
                                                      QStringLiteral("Test: SMART and benchmark")}));
    EXPECT_EQ(view().tab(), 0);
    view().hideSplash(0);
    view().picker()->segment(2)->click();  // the middle segment
    EXPECT_EQ(view().tab(), 2);
    expectOnlyShown(2);
    view().picker()->segment(1)->click();  // the last segment
    EXPECT_EQ(view().tab(), 1);
    expectOnlyShown(1);

    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(view().picker()->labels(),
              (QStringList{QStringLiteral("Abbild erstellen"), QStringLiteral("Wiederherstellen"),
                           QStringLiteral("Test: SMART und Benchmark")}));
    EXPECT_EQ(view().tab(), 1);
}

TEST_F(MainViewTest, HiddenScreensKeepTheirViewModelsAcrossTabsAndLanguages)
{
    // Every screen appeared with the window, though only the first is chosen.
    expectOnlyShown(0);
    // The addresses are kept to show later that the screens still use these very objects, not new
    // ones with equal values.
    auto* recoveryModel = recovery()->vm();
    auto* testModel = testScreen()->vm();
    ASSERT_TRUE(recoveryModel);
    ASSERT_TRUE(testModel);
    EXPECT_EQ(recoveryModel->page(), 0);
    EXPECT_EQ(recoveryModel->volumeOffsetText(), QStringLiteral("0"));
    EXPECT_TRUE(recoveryModel->onlyDeleted());
    EXPECT_EQ(testModel->mode(), QStringLiteral("raw"));
    EXPECT_EQ(testModel->fileSizeMiB(), 2048);
    EXPECT_EQ(testScreen()->page(), 0);

    for (int tab : {2, 1, 0, 1}) {
        view().setTab(tab);
        // Odd tabs go with German, even ones with English: 2 en, 1 de, 0 en, 1 de. From the second
        // step on, tab and language change together.
        ui::LangStore::shared().setCode(tab % 2 ? QStringLiteral("de") : QStringLiteral("en"));
        EXPECT_EQ(recovery()->vm(), recoveryModel);
        EXPECT_EQ(testScreen()->vm(), testModel);
    }
    EXPECT_EQ(view().tab(), 1);
    EXPECT_EQ(recovery()->brand(), QColor::fromRgbF(0.22f, 1.0f, 0.08f));
    EXPECT_EQ(testScreen()->tileColumns().minimumWidth, 150);
    EXPECT_EQ(testScreen()->tileColumns().spacing, 10);
}

TEST_F(MainViewTest, SplashSwallowsTheFirstClickAndHides)
{
    ASSERT_TRUE(view().showSplash());
    SplashView* splash = view().splash();
    ASSERT_TRUE(splash);
    // The splash is what lies under the picker.
    const QPoint onPicker = view().picker()->mapTo(&view(), view().picker()->segment(2)->geometry().center());
    EXPECT_EQ(view().childAt(onPicker), splash);
    // mouseClick takes the widget's own coordinates, so the point is mapped from the window back
    // to the splash.
    QTest::mouseClick(splash, Qt::LeftButton, {}, splash->mapFrom(&view(), onPicker));
    EXPECT_FALSE(view().showSplash());
    EXPECT_EQ(view().tab(), 0);  // the click did not choose a segment
    QTRY_VERIFY_WITH_TIMEOUT(!view().splash(), 2000);
    // The same point now hits the segment, so without the splash the click above would have landed
    // on "Recovery".
    EXPECT_EQ(view().childAt(onPicker), view().picker()->segment(2));
}

TEST_F(MainViewTest, SplashHidesByItselfAfterItsDelay)
{
    ASSERT_TRUE(view().showSplash());
    EXPECT_TRUE(view().splash()->appear());
    // qWait keeps the event loop running, so a delay that ends too early would show here. With the
    // poll below, the splash has to hide between about 1.5 and 3.5 seconds from this line.
    QTest::qWait(1500);
    EXPECT_TRUE(view().showSplash());
    QTRY_VERIFY_WITH_TIMEOUT(!view().showSplash(), 2000);
    QTRY_VERIFY_WITH_TIMEOUT(!view().splash(), 2000);
}

TEST_F(MainViewTest, SplashSubtitleFollowsTheLanguage)
{
    EXPECT_EQ(view().splash()->subtitle(), QStringLiteral("Block-by-block images of drives"));
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(view().splash()->subtitle(), QStringLiteral("Block-für-Block-Abbilder von Laufwerken"));
    // Changing the language must not hide the splash; it gets its new subtitle while it is up.
    EXPECT_TRUE(view().showSplash());
}

}  // namespace
}  // namespace halvora::app
