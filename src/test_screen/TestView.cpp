/*
 * Lays out the drive test screen and keeps it in step with its model. Clicks go to the model,
 * whose changed signal runs refresh(), which writes texts, drive rows and visibility again from
 * the current state. A language change takes the same path, and a page change calls refresh()
 * directly. Drive rows are reused by position, so they stand for places in the list and not for
 * particular drives. Both constructors must have set the model before build() runs, since the
 * pages and the first refresh() use it.
 */
#include "test_screen/TestView.h"

#include "test_screen/BenchPage.h"
#include "test_screen/HealthPage.h"
#include "test_screen/TestParts.h"
#include "test_screen/TestViewModel.h"
#include "ui/BusySpinner.h"
#include "ui/DriveList.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SegmentedPicker.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace halvora::test_screen {

namespace {

// One whole drive: its title and detail on two lines, on the accent colour
// when chosen. The whole row takes the click.
class DriveRow : public QPushButton {
public:
    DriveRow(const QColor& brand, QWidget* parent) : QPushButton(parent), m_brand(brand)
    {
        // The base class's painting is never called, so what a row shows comes from paintEvent()
        // below; the button supplies clicks, focus and keyboard handling.
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        // The fixed vertical policy holds the row at the height of sizeHint(), so that height has
        // to match what paintEvent() draws.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setItem(const QString& title, const QString& detail, bool chosen)
    {
        m_title = title;
        m_detail = detail;
        m_chosen = chosen;
        // The button text is not painted; it gives accessibility tools a name for the row. The
        // "chosen" property likewise exposes the state without affecting the painting.
        setText(title);
        setProperty("chosen", chosen);
        setAccessibleDescription(detail);
        updateGeometry();
        update();
    }

    // Adds up the same parts paintEvent() uses: 6 above, the title line, a gap of 1, the detail
    // line, 6 below. With lines of 17 and 14 pixels that is 44. A change to a font or margin has
    // to be made in both places.
    QSize sizeHint() const override
    {
        const QFontMetrics titleMetrics(titleFont());
        const QFontMetrics detailMetrics(ui::Card::captionFont(font()));
        return {200, 6 + titleMetrics.height() + 1 + detailMetrics.height() + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ui::withOpacity(m_brand, 0.18));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        // The insets match sizeHint(): a row of 300 by 44 leaves 284 by 32 for text, which holds
        // lines of 17 and 14 with the gap of 1. Longer texts end in an ellipsis at that width.
        const QRect inner = rect().adjusted(8, 6, -8, -6);
        const QFont title = titleFont();
        const QFontMetrics titleMetrics(title);
        painter.setFont(title);
        painter.setPen(ui::labelColor());
        painter.drawText(QRect(inner.left(), inner.top(), inner.width(), titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_title, Qt::ElideRight, inner.width()));
        const QFont detail = ui::Card::captionFont(font());
        const QFontMetrics detailMetrics(detail);
        painter.setFont(detail);
        painter.setPen(ui::secondaryColor());
        painter.drawText(
            QRect(inner.left(), inner.top() + titleMetrics.height() + 1, inner.width(), detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(m_detail, Qt::ElideRight, inner.width()));
    }

private:
    QFont titleFont() const
    {
        QFont f = ui::Card::calloutFont(font());
        f.setWeight(QFont::DemiBold);
        return f;
    }

    QColor m_brand;
    QString m_title;
    QString m_detail;
    bool m_chosen = false;
};

// Wraps content so that it follows the width of the viewport and scrolls only vertically. With the
// horizontal bar off, content whose minimum width exceeds the viewport is cut at the side. The
// scroll area takes ownership of the content.
QScrollArea* scrollColumn(QWidget* content, QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidget(content);
    return area;
}

}  // namespace

// The model becomes a child of the view and is deleted with it.
TestView::TestView(const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
    : QWidget(parent),
      m_vm(new TestViewModel(this)),
      m_brand(brand),
      m_tileColumns(tileColumns)
{
    build();
}

// Takes no ownership of the model; it only stores the pointer and connects to it.
TestView::TestView(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
    : QWidget(parent),
      m_vm(vm),
      m_brand(brand),
      m_tileColumns(tileColumns)
{
    build();
}

// Runs once per view. The order matters at the end: refresh() touches the drive column, the picker
// and both pages without null checks, so they all have to exist before it is called.
void TestView::build()
{
    // The Parts' 1100 × 700 would not leave a 1366 × 768 screen room for the
    // window's tab bar and a panel; the columns scroll instead.
    setMinimumSize(1100, 560);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);

    // At 360 wide with margins of 16 on each side, the drive card gets at most 328, less when the
    // vertical scroll bar takes room.
    auto* left = scrollColumn(buildDriveColumn(), this);
    left->setFixedWidth(360);
    columns->addWidget(left);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,60);"));
    columns->addWidget(divider);

    auto* pageColumn = new QWidget(this);
    auto* pageStack = new QVBoxLayout(pageColumn);
    pageStack->setContentsMargins(16, 16, 16, 16);
    pageStack->setSpacing(16);
    m_picker = new ui::SegmentedPicker({0, 1}, pageColumn);
    m_picker->setFixedWidth(380);
    pageStack->addWidget(m_picker, 0, Qt::AlignLeft);
    m_health = new HealthPage(m_vm, m_brand, m_tileColumns, pageColumn);
    m_bench = new BenchPage(m_vm, m_brand, m_tileColumns, pageColumn);
    // Both pages sit in the same column and stay alive; refresh() hides one of them. A hidden
    // widget takes no room in the layout, so the shown page moves to the top, and the stretch
    // below keeps it there.
    pageStack->addWidget(m_health);
    pageStack->addWidget(m_bench);
    pageStack->addStretch(1);
    m_pageScroll = scrollColumn(pageColumn, this);
    columns->addWidget(m_pageScroll, 1);
    // Comes after scrollColumn() because the scroll area does not exist when the page is
    // constructed.
    m_bench->setScrollArea(m_pageScroll);

    connect(m_picker, &ui::SegmentedPicker::chosen, this, &TestView::setPage);
    connect(m_vm, &TestViewModel::changed, this, &TestView::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &TestView::refresh);
    refresh();
}

QWidget* TestView::buildDriveColumn()
{
    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    m_driveCard = new TestCard(m_brand, "", column);
    auto* content = m_driveCard->content();

    auto* refreshRow = new QHBoxLayout;
    m_refresh = new QPushButton(m_driveCard);
    m_refresh->setIcon(ui::symbolIcon(ui::refreshButtonLabel().symbol));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_vm->loadSources(); });
    refreshRow->addWidget(m_refresh);
    m_spinner = new ui::BusySpinner(m_driveCard);
    refreshRow->addWidget(m_spinner);
    refreshRow->addStretch(1);
    content->addLayout(refreshRow);

    m_rowColumn = new QVBoxLayout;
    m_rowColumn->setSpacing(4);
    m_noDrives = ui::captionLabel(m_driveCard);
    // The label is the first item in this layout; rows are later inserted in front of it, so it
    // stays last.
    m_rowColumn->addWidget(m_noDrives, 0, Qt::AlignHCenter);
    content->addLayout(m_rowColumn);

    m_driveNote = ui::captionLabel(m_driveCard);
    content->addWidget(m_driveNote);
    stack->addWidget(m_driveCard);
    stack->addStretch(1);
    return column;
}

void TestView::setPage(int page)
{
    m_page = page;
    refresh();
}

void TestView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The main window shows all its screens once and afterwards only hides
    // and shows them: only that first showing lists the drives.
    if (!m_shownOnce) {
        m_shownOnce = true;
        // A model that already holds a list is shown as it is, without a new listing.
        if (m_vm->sources().empty())
            m_vm->loadSources();
    }
}

// Safe to repeat at any time, as it derives everything from the model and m_page. Translated texts
// are set here and not in build(), so that a language change reaches them.
void TestView::refresh()
{
    m_driveCard->setHeading(ui::wording("Drive", "Laufwerk"));
    m_refresh->setText(ui::refreshButtonLabel().text);
    m_spinner->setVisible(m_vm->loadingSources());
    m_driveNote->setText(ui::wording(
        "Only whole drives are offered here. The test only reads the drive; at most a test file is written to a "
        "folder you choose.",
        "Hier werden nur ganze Laufwerke angeboten. Der Test liest das Laufwerk nur; geschrieben wird höchstens eine "
        "Testdatei in einem Ordner, den du wählst."));
    refreshDrives();
    m_picker->setLabels({ui::wording("Health and SMART", "Gesundheit und SMART"), QStringLiteral("Benchmark")});
    // Any page other than 0 maps to tag 1, in line with the visibility below: page 5 would select
    // and show the benchmark.
    m_picker->setCurrentTag(m_page == 0 ? 0 : 1);
    m_health->setVisible(m_page == 0);
    m_bench->setVisible(m_page != 0);
}

// Matches the number of rows to the number of sources, then rewrites every row. Going from three
// drives to two deletes the last row and relabels the other two. An empty list removes all rows.
void TestView::refreshDrives()
{
    const auto& sources = m_vm->sources();
    while (m_rows.size() > sources.size()) {
        // Deleting the widget also takes it out of the layout.
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < sources.size()) {
        auto* row = new DriveRow(m_brand, m_driveCard);
        // Read before push_back(), so it is the position the new row will have, both in m_rows and
        // in the layout.
        const std::size_t index = m_rows.size();
        connect(row, &QPushButton::clicked, this, [this, index] {
            // The drive is looked up at the time of the click, because the row may have been given
            // another one since it was made. The bound check covers a list that has become
            // shorter.
            if (index < m_vm->sources().size())
                m_vm->setSelectedID(m_vm->sources()[index].id);
        });
        m_rowColumn->insertWidget(static_cast<int>(index), row);
        m_rows.push_back(row);
    }
    for (std::size_t i = 0; i < sources.size(); ++i)
        static_cast<DriveRow*>(m_rows[i])->setItem(sources[i].title, sources[i].detail,
                                                   sources[i].id == m_vm->selectedID());
    m_noDrives->setText(ui::wording("No drives found.", "Keine Laufwerke gefunden."));
    // Stays hidden while a listing runs, so an unfinished first listing does not read as "no
    // drives".
    m_noDrives->setVisible(sources.empty() && !m_vm->loadingSources());
}

}  // namespace halvora::test_screen
