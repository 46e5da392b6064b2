/*
 * Drives a real HelpView with simulated keys and clicks, then compares what the sidebar list, the
 * search field, the chapter pane and the model say. Each test gets a new view, built in English.
 * The helpers identify rows by the chapter id under Qt::UserRole, so they work alike in both
 * languages. The language store is shared by the whole process: switching it in a test must reach
 * the open view, and TearDown puts it back.
 */
#include "manual/ChapterView.h"
#include "manual/HelpView.h"
#include "manual/HelpViewModel.h"
#include "ui/LangStore.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace halvora::manual {
namespace {

class HelpViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language is set before the view is built, because the tests expect English texts
        // from the start.
        ui::LangStore::shared().setCode(QStringLiteral("en"));
        // The table header test looks for this same colour in the pixels it grabs, so the two must
        // change together.
        view = std::make_unique<HelpView>(QColor::fromRgbF(0.22f, 1.0f, 0.08f));
        view->resize(1100, 600);
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, so that the reset to English does not have to update a window that
        // is about to close.
        view.reset();
        ui::LangStore::shared().setCode(QStringLiteral("en"));
    }

    // Gives the ids in row order. Rows that were merely hidden would still be counted, so these
    // checks need the search to take items out of the list.
    QStringList listedIds() const
    {
        QStringList ids;
        for (int i = 0; i < view->chapterList()->count(); ++i)
            ids << view->chapterList()->item(i)->data(Qt::UserRole).toString();
        return ids;
    }
    // An empty string means that no row is selected, as when the search has filtered out the
    // chapter in the pane.
    QString selectedRow() const
    {
        const auto items = view->chapterList()->selectedItems();
        return items.isEmpty() ? QString() : items.front()->data(Qt::UserRole).toString();
    }
    void type(const QString& text)
    {
        // Key clicks insert at the cursor, so without this a second call would add to the old
        // query instead of replacing it.
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), text);
    }
    // An id that is not listed clicks nothing, and the list is not scrolled, so the row has to be
    // in view.
    void click(const QString& id)
    {
        for (int i = 0; i < view->chapterList()->count(); ++i) {
            QListWidgetItem* item = view->chapterList()->item(i);
            if (item->data(Qt::UserRole).toString() == id) {
                const QRect r = view->chapterList()->visualItemRect(item);
                // visualItemRect() is in viewport coordinates, so the click goes to the viewport
                // and not to the list widget.
                QTest::mouseClick(view->chapterList()->viewport(), Qt::LeftButton, {}, r.center());
            }
        }
    }
    // Collects labels at any depth, with the text as it was set: a rich text label gives its HTML,
    // entities included.
    QStringList paneTexts() const
    {
        QStringList texts;
        for (QLabel* label : view->chapterView()->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    }

    std::unique_ptr<HelpView> view;
};

TEST_F(HelpViewTest, StartsOnTheFirstChapterWithEveryChapterListed)
{
    EXPECT_EQ(view->model()->shown().id, QStringLiteral("c1"));
    EXPECT_EQ(selectedRow(), QStringLiteral("c1"));
    EXPECT_EQ(listedIds().size(), static_cast<int>(view->model()->chapters().size()));
    EXPECT_FALSE(view->nothingFound()->isVisible());
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Search the manual"));
    EXPECT_FALSE(view->chapterList()->item(0)->icon().isNull());
}

TEST_F(HelpViewTest, LongTitlesStayInsideTheSidebar)
{
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    // Lets the event loop run, so the layout has settled for the longer German titles before the
    // scroll bar is read.
    QTest::qWait(10);
    EXPECT_FALSE(view->chapterList()->horizontalScrollBar()->isVisible());
    for (int i = 0; i < view->chapterList()->count(); ++i)
        EXPECT_EQ(view->chapterList()->item(i)->toolTip(), view->chapterList()->item(i)->text());
}

TEST_F(HelpViewTest, WindowTitleAndTextsFollowTheLanguage)
{
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Halvora – Manual"));
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    // No event loop runs between the switch and these checks, so the view has to update its texts
    // within setCode().
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Halvora – Handbuch"));
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Im Handbuch suchen"));
    EXPECT_EQ(view->chapterList()->item(0)->text(), QStringLiteral("Das kann die App"));
    EXPECT_TRUE(paneTexts().contains(QStringLiteral("Das kann die App")));
}

TEST_F(HelpViewTest, AQueryWithoutMatchesShowsNothingFoundAndKeepsThePane)
{
    click(QStringLiteral("c3"));
    // The search text holds no bold markers, so this query matches no chapter in either language.
    type(QStringLiteral("**"));
    EXPECT_TRUE(listedIds().isEmpty());
    EXPECT_TRUE(view->nothingFound()->isVisible());
    EXPECT_EQ(view->nothingFound()->text(), QStringLiteral("Nothing found."));
    EXPECT_EQ(view->model()->shown().id, QStringLiteral("c3"));
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(view->nothingFound()->text(), QStringLiteral("Nichts gefunden."));
}

TEST_F(HelpViewTest, AFilteredOutChapterStaysShownAndComesBackSelected)
{
    click(QStringLiteral("c5"));
    // If the click missed, the checks below would say nothing about a filtered-out selection.
    ASSERT_EQ(view->model()->selected(), QStringLiteral("c5"));
    type(QStringLiteral("sudo"));
    EXPECT_FALSE(listedIds().contains(QStringLiteral("c5")));
    EXPECT_TRUE(listedIds().contains(QStringLiteral("c3")));
    EXPECT_TRUE(selectedRow().isEmpty());
    EXPECT_TRUE(paneTexts().contains(QStringLiteral("The main window")));

    // clear() emits textChanged but not textEdited. The space and Backspace add real key edits
    // that end on an empty query, so the full list is due whichever signal the view uses.
    view->searchField()->clear();
    QTest::keyClick(view->searchField(), Qt::Key_Space);
    QTest::keyClick(view->searchField(), Qt::Key_Backspace);
    EXPECT_EQ(listedIds().size(), static_cast<int>(view->model()->chapters().size()));
    EXPECT_EQ(selectedRow(), QStringLiteral("c5"));
}

TEST_F(HelpViewTest, AClickIntoEmptyListSpaceKeepsTheChapter)
{
    click(QStringLiteral("c2"));
    type(QStringLiteral("sudo"));  // a short list leaves empty space below
    // “sudo” lists c3 and c19 alone, so c2 has no row here and a point 5 pixels above the lower
    // edge hits no item.
    const QPoint below(10, view->chapterList()->viewport()->height() - 5);
    QTest::mouseClick(view->chapterList()->viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(view->model()->selected(), QStringLiteral("c2"));
}

TEST_F(HelpViewTest, LanguageSwitchKeepsChapterAndQuery)
{
    click(QStringLiteral("c4"));
    // The letter has to occur in c4 in both languages, or the row would be gone after the switch
    // and the last check would fail.
    type(QStringLiteral("e"));
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_EQ(view->model()->shown().id, QStringLiteral("c4"));
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("e"));
    EXPECT_TRUE(paneTexts().contains(QStringLiteral("Erste Schritte")));
    EXPECT_EQ(selectedRow(), QStringLiteral("c4"));
}

TEST_F(HelpViewTest, FigureCaptionsCarryTheirManualWideNumber)
{
    EXPECT_EQ(ChapterView::figureCaption(3, QStringLiteral("x"), false), QStringLiteral("Figure 3: x"));
    EXPECT_EQ(ChapterView::figureCaption(12, QStringLiteral("y"), true), QStringLiteral("Abbildung 12: y"));
    // The main window figure is the third of the manual, also when the
    // search lists only its chapter.
    type(QStringLiteral("Layout of the interface"));
    ASSERT_EQ(listedIds(), QStringList{QStringLiteral("c5")});
    click(QStringLiteral("c5"));
    // Reads the labels anew on each call, so it also serves after the language switch. A prefix is
    // enough, as the rest of the caption does not matter here.
    const auto hasPrefix = [this](const QString& prefix) {
        for (const QString& text : paneTexts())
            if (text.startsWith(prefix))
                return true;
        return false;
    };
    EXPECT_TRUE(hasPrefix(QStringLiteral("Figure 3: Main window")));
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    EXPECT_TRUE(hasPrefix(QStringLiteral("Abbildung 3: Hauptfenster")));
}

TEST_F(HelpViewTest, PlainTextBlocksShowAmpersandAndAngleBracketAsWritten)
{
    ui::LangStore::shared().setCode(QStringLiteral("de"));
    click(QStringLiteral("c4"));
    bool found = false;
    for (QLabel* label : view->chapterView()->findChildren<QLabel*>()) {
        // The label must hold the entity and be rich text: as plain text it would show “&amp;” to
        // the reader instead of “&”.
        if (label->text().contains(QStringLiteral("Tracker oder Baloo &amp; Co."))) {
            EXPECT_EQ(label->textFormat(), Qt::RichText);
            found = true;
        }
    }
    // Without this the test would pass when no label holds the sentence at all.
    EXPECT_TRUE(found);
}

TEST_F(HelpViewTest, EveryChapterChangeStartsAtTheTop)
{
    click(QStringLiteral("c7"));
    QTest::qWait(20);
    QScrollBar* bar = view->chapterScroll()->verticalScrollBar();
    // With nothing to scroll, the bar would stand at 0 throughout and the last check would prove
    // nothing.
    ASSERT_GT(bar->maximum(), 0) << "chapter 7 is longer than the window";
    bar->setValue(bar->maximum());
    click(QStringLiteral("c8"));
    QTest::qWait(20);
    EXPECT_EQ(view->chapterScroll()->verticalScrollBar()->value(), 0);
}

// The narrowest window (on a 1366×768 screen too): no chapter needs
// sideways scrolling, tables included.
TEST_F(HelpViewTest, EveryChapterFitsTheNarrowestWindow)
{
    view->resize(1020, 600);
    for (const HelpChapter& chapter : view->model()->chapters()) {
        // Selects through the model, so chapters far down the list need no scrolling to be
        // reached.
        view->model()->select(chapter.id);
        QTest::qWait(10);
        // The range is checked rather than the bar's visibility, since a bar that is switched off
        // would hide content that is too wide.
        EXPECT_EQ(view->chapterScroll()->horizontalScrollBar()->maximum(), 0) << chapter.id.toStdString();
        EXPECT_LE(view->chapterView()->width(), 720) << chapter.id.toStdString();
    }
}

TEST_F(HelpViewTest, TableHeaderIsBrandAndEverySecondRowShaded)
{
    click(QStringLiteral("c8"));
    QLabel* head = nullptr;
    QLabel* rows[3] = {};
    for (QLabel* label : view->chapterView()->findChildren<QLabel*>()) {
        if (label->text() == QLatin1String("Option"))
            head = label;
        const char* firstCells[] = {"Block size", "Retries", "Skip empty areas"};
        for (int i = 0; i < 3; ++i)
            if (label->text() == QLatin1String(firstCells[i]))
                rows[i] = label;
    }
    // Stops here if a cell was not found, before the null pointers are used below.
    ASSERT_TRUE(head && rows[0] && rows[1] && rows[2]);
    EXPECT_TRUE(head->font().bold());
    EXPECT_EQ(head->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The cells' geometry is relative to their parent, so grabbing that parent gives an image in
    // which the same coordinates apply.
    QWidget* table = head->parentWidget();
    const QImage image = table->grab().toImage();
    // Samples 3 pixels from the table's left edge at the cell's mid-height, to meet the row's
    // background and not the text.
    const auto backgroundBeside = [&](QLabel* cell) { return image.pixelColor(3, cell->geometry().center().y()); };
    // rgb() brings both sides to 8 bits a channel. QColor keeps 16: 0.22 becomes 14418 there,
    // while a pixel value of 56 reads back as 14392, so == would fail.
    EXPECT_EQ(backgroundBeside(head).rgb(), QColor::fromRgbF(0.22f, 1.0f, 0.08f).rgb());
    EXPECT_LT(backgroundBeside(rows[1]).lightness(), backgroundBeside(rows[0]).lightness());
    EXPECT_EQ(backgroundBeside(rows[2]).rgb(), backgroundBeside(rows[0]).rgb());
}

TEST_F(HelpViewTest, TextInThePaneIsSelectable)
{
    for (QLabel* label : view->chapterView()->findChildren<QLabel*>()) {
        // Labels that are empty or carry a picture have no text to select. Only the first
        // chapter's labels are looked at, as no other is opened.
        if (!label->text().isEmpty() && label->pixmap().isNull())
            EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse) << label->text().toStdString();
    }
}

}  // namespace
}  // namespace halvora::manual
