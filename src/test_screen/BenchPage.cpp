/*
 * Builds the benchmark page and keeps it in step with the view model. The constructor creates the
 * setup card, status box, curve card and result list without texts; refresh then fills them, and
 * runs again on each view model change and each language change. User input travels the other way:
 * the controls call setters on the view model, and the page shows what the view model reports
 * back. Setup, status and curve update existing widgets in place, while the result cards and rows
 * are deleted and built anew when the status or language differs from what they were built from.
 */
#include "test_screen/BenchPage.h"

#include "test_screen/HealthFigures.h"
#include "test_screen/TestParts.h"
#include "test_screen/TestView.h"
#include "test_screen/TestViewModel.h"
#include "ui/AreaLineChart.h"
#include "ui/FullDiskAccessHint.h"
#include "ui/LangStore.h"
#include "ui/ScreenColors.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <utility>

namespace halvora::test_screen {

QString fourProfileTestName(bool german)
{
    return german ? QStringLiteral("Vier-Profile-Test") : QStringLiteral("Four-profile test");
}

// The default of 1 stands in while the curve has no points, so a rate of 120 MB/s before the first
// point gives 120, far above a full ring. With points it is a plain ratio: 300 MB/s now against a
// highest point of 600 gives 0.5. The second floor of 1 guards the division when the points are
// all below 1 MB/s.
double gaugeFraction(const diagnostics::BenchStatus& status)
{
    double highest = 1;
    if (!status.points.empty()) {
        highest = std::max_element(status.points.begin(), status.points.end(), [](const auto& a, const auto& b) {
                      return a.y < b.y;
                  })->y;
    }
    return status.currentMBps / std::max(highest, 1.0);
}

namespace {

// The mode strings handed to the view model and compared with what it returns. The page tests for
// kRaw alone, so every other mode string is shown as the file mode.
const QString kRaw = QStringLiteral("raw");
const QString kFile = QStringLiteral("file");

// One of the two ways to measure: the whole card is the button.
class ModeCard : public QPushButton {
public:
    // The symbol name is kept as a bare pointer and read again in setContent, so it must outlive
    // the card; the string literals passed in buildSetup do.
    ModeCard(const QColor& brand, const char* symbol, QWidget* parent)
        : QPushButton(parent),
          m_brand(brand),
          m_symbol(symbol),
          m_icon(new QLabel(this)),
          m_heading(new QLabel(this)),
          m_check(new QLabel(this)),
          m_description(ui::captionLabel(this))
    {
        setFlat(true);
        // The choice is not a button state: a click asks the view model for the mode, and the mark
        // comes back through setContent. A checkable button would switch itself even when
        // selectMode refuses.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(6);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        head->addWidget(m_icon);
        QFont title = ui::Card::calloutFont(font());
        title.setWeight(QFont::DemiBold);
        m_heading->setFont(title);
        head->addWidget(m_heading, 1);
        m_check->setPixmap(ui::symbolPixmap("checkmark.circle.fill", brand, 16, devicePixelRatioF()));
        head->addWidget(m_check);
        column->addLayout(head);
        column->addWidget(m_description);
        // The labels cover most of the card and would receive the mouse themselves. Letting events
        // pass through them makes a click on the text or icon reach the button.
        for (QWidget* child : {static_cast<QWidget*>(m_icon), static_cast<QWidget*>(m_heading),
                               static_cast<QWidget*>(m_check), static_cast<QWidget*>(m_description)})
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Called on each refresh, so it must cope with the same values again. The icon is rendered
    // anew here because its colour depends on the choice: brand colour when chosen, secondary
    // colour otherwise.
    void setContent(const QString& title, const QString& description, bool chosen)
    {
        m_chosen = chosen;
        // paintEvent does not call the base class, so this text is never drawn by the button. It
        // still gives the button a text that accessibility tools and callers can read.
        setText(title);
        // Makes the choice readable through a plain QPushButton pointer, which is all that code
        // outside this file can get, since ModeCard is local to it.
        setProperty("chosen", chosen);
        m_heading->setText(title);
        m_description->setText(description);
        m_check->setVisible(chosen);
        const int side = QFontMetrics(font()).height();
        const QPixmap pixmap =
            ui::symbolPixmap(m_symbol, chosen ? m_brand : ui::secondaryColor(), side, devicePixelRatioF());
        m_icon->setPixmap(pixmap);
        // If no pixmap could be made, the label is hidden so that the heading moves to the left
        // edge instead of leaving a gap.
        m_icon->setVisible(!pixmap.isNull());
        update();
    }

    // QPushButton works out its size from its own text and icon and ignores a layout placed inside
    // it. These four overrides hand the question to the layout, so the card grows with its heading
    // and with the height the description needs at a given width.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = m_chosen ? 1.5 : 1.0;
        // A stroke is centred on its path, so half of it falls outside. Pulling the rectangle in
        // by half the pen width (0.75 for the 1.5 pen of a chosen card) keeps the whole border
        // inside the widget instead of being cut off.
        const QRectF card = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        painter.setBrush(m_chosen ? ui::withOpacity(m_brand, 0.12) : ui::withOpacity(ui::labelColor(), 0.04));
        painter.setPen(QPen(m_chosen ? m_brand : ui::withOpacity(ui::labelColor(), 0.08), pen));
        painter.drawRoundedRect(card, 12, 12);
    }

private:
    QColor m_brand;
    const char* m_symbol;
    QLabel* m_icon;
    QLabel* m_heading;
    QLabel* m_check;
    QLabel* m_description;
    bool m_chosen = false;
};

// The status box: a card of its own in the accent colour.
class StatusBox : public QWidget {
public:
    StatusBox(const QColor& brand, QWidget* parent) : QWidget(parent), m_brand(brand)
    {
        setObjectName(QStringLiteral("benchStatusBox"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half of the one pixel border, so that the stroke stays inside the widget. The gradient
        // runs over this same rectangle, from the stronger tint at the top left to the fainter one
        // at the bottom right.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, ui::withOpacity(m_brand, 0.16));
        fill.setColorAt(1, ui::withOpacity(m_brand, 0.03));
        painter.setBrush(fill);
        painter.setPen(QPen(ui::withOpacity(m_brand, 0.3), 1));
        painter.drawRoundedRect(box, 16, 16);
    }

private:
    QColor m_brand;
};

// One line that shortens its text in the middle to the width it has, so a
// long folder path keeps its start and its last folder in view.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // Use this in place of setText: text() holds the shortened form, and a text set directly would
    // be replaced by m_full at the next resize. The tooltip carries the whole text.
    void setFullText(const QString& text)
    {
        m_full = text;
        setToolTip(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Elides from m_full each time, never from the shown text, so a label that grows wider gets
    // its lost characters back. The lower limit of 1 keeps the width positive before the label has
    // been laid out.
    void fit() { setText(fontMetrics().elidedText(m_full, Qt::ElideMiddle, std::max(width(), 1))); }

    QString m_full;
};

// A row of a label, a flexible gap and a control.
QWidget* settingRow(QLabel* label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(label);
    line->addStretch(1);
    line->addWidget(control);
    return row;
}

// Each entry shows the worded size but carries the plain number as its data. The handlers and
// choose work with that data, so the order and wording of the entries can change freely.
QComboBox* sizePicker(const std::vector<int>& values, int width, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (int value : values)
        box->addItem(sizeLabel(value), value);
    box->setFixedWidth(width);
    return box;
}

void choose(QComboBox* box, int value)
{
    // findData gives -1 for a value that is not in the list, and the box then shows no selection
    // rather than a wrong one.
    const int index = box->findData(value);
    if (box->currentIndex() != index)
        box->setCurrentIndex(index);
}

QLabel* wrappedLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Keeps a missing key apart from a measured 0: callers leave out the figure or show a dash for the
// first and print the second. Using find instead of the index operator also avoids adding keys to
// the map.
std::optional<double> metricValue(const std::map<std::string, double>& metrics, const std::string& key)
{
    auto it = metrics.find(key);
    if (it == metrics.end())
        return std::nullopt;
    return it->second;
}

QLabel* captionText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The size derives from the parent's font, so the parent must be set up before this call and
    // may not be null.
    label->setFont(ui::Card::captionFont(parent->font()));
    ui::setTextColor(label, ui::secondaryColor());
    return label;
}

// One half of a profile row: the caption, the rate, IOPS and latency.
QWidget* profileCell(const QString& caption, std::optional<double> rate, std::optional<double> iops,
                     std::optional<double> latency, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(captionText(caption, cell));
    auto* figure = new QHBoxLayout;
    figure->setSpacing(4);
    auto* value = new QLabel(rate ? rateText(*rate) : QStringLiteral("–"), cell);
    // The names repeat in each cell, so a lookup has to start from one cell or row. The rows carry
    // the profile id as their own name for this.
    value->setObjectName(QStringLiteral("rate"));
    QFont big = cell->font();
    big.setPixelSize(26);
    big.setBold(true);
    value->setFont(big);
    figure->addWidget(value, 0, Qt::AlignBaseline);
    figure->addWidget(captionText(QStringLiteral("MB/s"), cell), 0, Qt::AlignBaseline);
    figure->addStretch(1);
    column->addLayout(figure);
    if (iops) {
        auto* line = captionText(QString::asprintf("%.0f IOPS", *iops), cell);
        line->setObjectName(QStringLiteral("iops"));
        column->addWidget(line);
    }
    if (latency) {
        auto* line = captionText(QString::asprintf("%.0f µs", *latency), cell);
        line->setObjectName(QStringLiteral("latency"));
        column->addWidget(line);
    }
    return cell;
}

// A row on the faint rounded background of the profile table.
class ProfileRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen there is no border to cut off, so the full rectangle can be filled with no
        // inset.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ui::withOpacity(ui::labelColor(), 0.05));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

// The view model and the tile columns are held by pointer and reference, not copied, so both must
// outlive the page. The tile columns are read again each time the sequential card is rebuilt.
BenchPage::BenchPage(TestViewModel* vm, const QColor& brand, const TileColumns& tileColumns, QWidget* parent)
    : QWidget(parent),
      m_vm(vm),
      m_brand(brand),
      m_tileColumns(tileColumns)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(buildSetup());
    page->addWidget(buildStatusBox());
    m_curveCard = new TestCard(brand, "chart.line.uptrend.xyaxis", this);
    m_chart = new ui::AreaLineChart(m_curveCard);
    m_chart->setFixedHeight(240);
    m_chart->setYTitle(QStringLiteral("MB/s"));
    m_curveCard->content()->addWidget(m_chart);
    page->addWidget(m_curveCard);
    // Holds the cards that rebuildResults creates and deletes. Their own area lets that method
    // empty the whole stack without touching the permanent parts of the page.
    m_resultArea = new QWidget(this);
    m_resultStack = new QVBoxLayout(m_resultArea);
    m_resultStack->setContentsMargins(0, 0, 0, 0);
    m_resultStack->setSpacing(16);
    page->addWidget(m_resultArea);
    page->addWidget(buildResultList());
    guardWheel(this);

    connect(m_vm, &TestViewModel::changed, this, &BenchPage::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &BenchPage::refresh);
    // No wording is set while building, so this first call is what gives the page its texts,
    // values and visibility. It has to come after the three build methods, as it uses their
    // widgets without null checks.
    refresh();
}

// Creates the controls and wires each one to a view model setter. Values, wording and the enabled
// state are left to refreshSetup. The lambdas capture this page but use the view model as context;
// they cannot outlive the page because the sending controls are its children.
QWidget* BenchPage::buildSetup()
{
    m_setupCard = new TestCard(m_brand, "slider.horizontal.3", this);
    auto* content = m_setupCard->content();
    auto* modes = new QHBoxLayout;
    modes->setSpacing(10);
    m_rawCard = new ModeCard(m_brand, "externaldrive.fill", m_setupCard);
    m_fileCard = new ModeCard(m_brand, "doc.badge.gearshape", m_setupCard);
    // Aligned to the top, each card keeps the height its own text needs instead of being stretched
    // to that of its neighbour.
    modes->addWidget(m_rawCard, 1, Qt::AlignTop);
    modes->addWidget(m_fileCard, 1, Qt::AlignTop);
    content->addLayout(modes);
    connect(m_rawCard, &QPushButton::clicked, this, [this] { selectMode(kRaw); });
    connect(m_fileCard, &QPushButton::clicked, this, [this] { selectMode(kFile); });

    m_rawSettings = new QWidget(m_setupCard);
    auto* raw = new QVBoxLayout(m_rawSettings);
    raw->setContentsMargins(0, 0, 0, 0);
    m_positionsLabel = new QLabel(m_rawSettings);
    m_positions = new QSpinBox(m_rawSettings);
    m_positions->setRange(8, 128);
    m_positions->setSingleStep(8);
    // An entry below the range, such as 5, becomes 8 when editing ends; the default would bring
    // back the previous value.
    m_positions->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    raw->addWidget(settingRow(m_positionsLabel, m_positions, m_rawSettings));
    m_amountLabel = new QLabel(m_rawSettings);
    m_amount = sizePicker({64, 128, 256, 512, 1024}, 110, m_rawSettings);
    raw->addWidget(settingRow(m_amountLabel, m_amount, m_rawSettings));
    content->addWidget(m_rawSettings);
    // Integer division does the rounding: 11 gives 15 / 8 = 1 and so 8, while 12 gives 16 / 8 = 2
    // and so 16. A multiple of 8 maps to itself, so when refreshSetup writes the stored value back
    // into the box, the second pass changes nothing.
    connect(m_positions, &QSpinBox::valueChanged, m_vm, [this](int value) {
        // A typed value between the steps goes to the nearest step.
        m_vm->setPositions(std::clamp((value + 4) / 8 * 8, 8, 128));
    });
    // The activated signal is sent for a choice by the user, not for setCurrentIndex. When
    // refreshSetup moves the picker through choose, nothing is sent back to the view model. The
    // other pickers rely on this too.
    connect(m_amount, &QComboBox::activated, m_vm,
            [this](int index) { m_vm->setSampleMiB(m_amount->itemData(index).toInt()); });

    m_fileSettings = new QWidget(m_setupCard);
    auto* file = new QVBoxLayout(m_fileSettings);
    file->setContentsMargins(0, 0, 0, 0);
    auto* folderRow = new QHBoxLayout;
    m_folderButton = new QPushButton(m_fileSettings);
    m_folderButton->setIcon(ui::symbolIcon("folder"));
    folderRow->addWidget(m_folderButton);
    m_folderPath = new MiddleElidedLabel(m_fileSettings);
    m_folderPath->setFont(ui::Card::captionFont(font()));
    ui::setTextColor(m_folderPath, ui::secondaryColor());
    m_folderPath->setMinimumWidth(40);
    // With an ignored width hint the layout alone decides how wide the label is. Otherwise each
    // shortened text would change the hint, and a long path could push the card wider.
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderRow->addWidget(m_folderPath, 1);
    file->addLayout(folderRow);
    m_fileSizeLabel = new QLabel(m_fileSettings);
    m_fileSize = sizePicker({512, 1024, 2048, 4096, 8192, 16384, 32768}, 110, m_fileSettings);
    file->addWidget(settingRow(m_fileSizeLabel, m_fileSize, m_fileSettings));
    content->addWidget(m_fileSettings);
    connect(m_folderButton, &QPushButton::clicked, m_vm, [this] { m_vm->chooseFolder(); });
    connect(m_fileSize, &QComboBox::activated, m_vm,
            [this](int index) { m_vm->setFileSizeMiB(m_fileSize->itemData(index).toInt()); });

    m_profiles = new QCheckBox(m_setupCard);
    content->addWidget(m_profiles);
    // Unlike the pickers' activated signal, toggled is also sent when code changes the box, so
    // refreshSetup compares before it sets the state.
    connect(m_profiles, &QCheckBox::toggled, m_vm, [this](bool on) { m_vm->setRandomTests(on); });
    m_durationLabel = new QLabel(m_setupCard);
    m_duration = new QComboBox(m_setupCard);
    for (int seconds : {3, 5, 10, 20})
        m_duration->addItem(QString::number(seconds) + QStringLiteral(" s"), seconds);
    m_duration->setFixedWidth(90);
    m_durationRow = settingRow(m_durationLabel, m_duration, m_setupCard);
    content->addWidget(m_durationRow);
    connect(m_duration, &QComboBox::activated, m_vm,
            [this](int index) { m_vm->setSeconds(m_duration->itemData(index).toInt()); });

    auto* startRow = new QHBoxLayout;
    m_startStop = new QPushButton(m_setupCard);
    startRow->addWidget(m_startStop);
    startRow->addStretch(1);
    content->addLayout(startRow);
    // One button serves both actions. It asks the view model at the moment of the click, so it
    // does not depend on which caption was last drawn.
    connect(m_startStop, &QPushButton::clicked, m_vm, [this] {
        if (m_vm->running())
            m_vm->stopBenchmark();
        else
            m_vm->startBenchmark();
    });
    m_note = ui::captionLabel(m_setupCard);
    content->addWidget(m_note);
    m_error = wrappedLabel(m_setupCard);
    m_error->setFont(ui::Card::calloutFont(font()));
    ui::setTextColor(m_error, ui::redColor());
    content->addWidget(m_error);
    m_errorHint = new ui::FullDiskAccessHint(m_setupCard);
    content->addWidget(m_errorHint);
    return m_setupCard;
}

// Builds the parts once; refreshStatus only changes their contents. The stopped, finished and
// message lines share one column, and since hidden widgets take no room there, the lines that do
// not apply leave no gap.
QWidget* BenchPage::buildStatusBox()
{
    m_statusBox = new StatusBox(m_brand, this);
    auto* row = new QHBoxLayout(m_statusBox);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);
    m_gauge = new RingGauge(130, 14.3, m_statusBox);
    row->addWidget(m_gauge);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(8);
    m_stage = wrappedLabel(m_statusBox);
    m_stage->setFont(ui::Card::headlineFont(font()));
    lines->addWidget(m_stage);
    m_progress = new QProgressBar(m_statusBox);
    // Steps of a tenth of a percent let the bar move smoothly; a range of 0 to 100 would jump in
    // whole percents.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    // The HexArgb form keeps the alpha value in the colour name. The plain name() drops it, and
    // the faint track would turn solid.
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; border-radius: 3px; background: %1; "
                       "max-height: 6px; } QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(ui::withOpacity(ui::labelColor(), 0.1).name(QColor::HexArgb), m_brand.name()));
    lines->addWidget(m_progress);
    m_percent = captionText(QString(), m_statusBox);
    lines->addWidget(m_percent);
    m_stopped = wrappedLabel(m_statusBox);
    m_stopped->setFont(ui::Card::calloutFont(font()));
    ui::setTextColor(m_stopped, ui::secondaryColor());
    lines->addWidget(m_stopped);
    m_finished = wrappedLabel(m_statusBox);
    m_finished->setFont(ui::Card::calloutFont(font()));
    ui::setTextColor(m_finished, ui::greenColor());
    lines->addWidget(m_finished);
    m_message = wrappedLabel(m_statusBox);
    m_message->setFont(ui::Card::calloutFont(font()));
    ui::setTextColor(m_message, ui::redColor());
    lines->addWidget(m_message);
    m_messageHint = new ui::FullDiskAccessHint(m_statusBox);
    lines->addWidget(m_messageHint);
    row->addLayout(lines, 1);
    return m_statusBox;
}

// The frame, toggle and copy button are built once and outlive the rows, so a list the user has
// opened stays open when new results replace its contents.
QWidget* BenchPage::buildResultList()
{
    auto* box = untitledCard(this);
    m_resultBox = box;
    m_resultBox->setObjectName(QStringLiteral("resultList"));
    QVBoxLayout* column = box->content();
    column->setSpacing(0);
    m_resultToggle = new QToolButton(m_resultBox);
    m_resultToggle->setCheckable(true);
    m_resultToggle->setChecked(false);  // collapsed when first shown
    m_resultToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_resultToggle->setArrowType(Qt::RightArrow);
    m_resultToggle->setAutoRaise(true);
    column->addWidget(m_resultToggle, 0, Qt::AlignLeft);
    m_resultRowsHolder = new QWidget(m_resultBox);
    auto* inner = new QVBoxLayout(m_resultRowsHolder);
    inner->setContentsMargins(0, 8, 0, 0);
    inner->setSpacing(8);
    m_resultRows = new QVBoxLayout;
    m_resultRows->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(m_resultRows);
    m_copyResults = new QPushButton(m_resultRowsHolder);
    m_copyResults->setIcon(ui::symbolIcon("doc.on.doc"));
    inner->addWidget(m_copyResults, 0, Qt::AlignLeft);
    column->addWidget(m_resultRowsHolder);
    // Set by hand to match the unchecked toggle: toggled is sent on a change, so the handler below
    // does not run for the starting state.
    m_resultRowsHolder->setVisible(false);
    connect(m_resultToggle, &QToolButton::toggled, this, [this](bool open) {
        m_resultToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        m_resultRowsHolder->setVisible(open);
    });
    connect(m_copyResults, &QPushButton::clicked, m_vm, [this] { m_vm->copyResults(); });
    return m_resultBox;
}

void BenchPage::selectMode(const QString& mode)
{
    // refreshSetup does not disable the mode cards during a run, so this check is what keeps the
    // mode from changing under a running benchmark.
    if (m_vm->running())
        return;
    m_vm->setMode(mode);
}

// Safe to call at any time and as often as needed. The setup card is refreshed first and in every
// case; the rest depends on whether the view model has a status.
void BenchPage::refresh()
{
    refreshSetup();
    const auto& status = m_vm->status();
    m_statusBox->setVisible(status.has_value());
    // The status can exist before the first point does, so the curve card waits for data instead
    // of showing an empty chart.
    m_curveCard->setVisible(status && !status->points.empty());
    m_resultArea->setVisible(status.has_value());
    if (!status) {
        m_resultBox->setVisible(false);
        // Forgetting the shown status forces a rebuild when a status returns. Without it, a status
        // equal to the last one would skip rebuildResults, and the result list hidden just above
        // would stay hidden.
        m_shownStatus.reset();
        return;
    }
    refreshStatus(*status);
    refreshCurve(*status);
    // Rebuilding deletes and creates many widgets, so it is skipped when nothing it depends on has
    // changed. The language counts as well, because the headings and labels are fixed when the
    // cards are built.
    if (!m_shownStatus || !(*m_shownStatus == *status) || m_shownGerman != ui::isGerman())
        rebuildResults(*status);
}

// Sets all wording along with the values, so a language change needs no path of its own. Controls
// whose signals also fire for changes made by code are compared first, which keeps a refresh from
// calling back into the view model without need.
void BenchPage::refreshSetup()
{
    const bool running = m_vm->running();
    const bool raw = m_vm->mode() == kRaw;
    m_setupCard->setHeading(ui::wording("Set up benchmark", "Benchmark einrichten"));
    // The members are declared as QPushButton because ModeCard is known in this file alone. The
    // cast holds as long as buildSetup creates them as ModeCard; the same goes for the folder
    // label further down.
    static_cast<ModeCard*>(m_rawCard)->setContent(
        ui::wording("Read the drive", "Laufwerk lesen"),
        ui::wording("Read only, administrator rights. Shows the speed across the whole drive.",
                    "Nur Lesen, Administratorrechte. Zeigt die Geschwindigkeit über das ganze Laufwerk."),
        raw);
    static_cast<ModeCard*>(m_fileCard)
        ->setContent(ui::wording("Write and read", "Schreiben und Lesen"),
                     ui::wording("With a test file in a folder, no administrator rights. Also shows the write drop.",
                                 "Mit Testdatei in einem Ordner, ohne Administratorrechte. Zeigt auch den "
                                 "Schreib-Einbruch."),
                     !raw);
    m_rawSettings->setVisible(raw);
    m_fileSettings->setVisible(!raw);
    m_positionsLabel->setText(ui::wording("Measuring points across the drive", "Messpunkte über das Laufwerk"));
    // setValue sends valueChanged and so calls setPositions again. Equal values end that round
    // trip.
    if (m_positions->value() != m_vm->positions())
        m_positions->setValue(m_vm->positions());
    m_amountLabel->setText(ui::wording("Amount read per point", "Gelesene Menge je Messpunkt"));
    choose(m_amount, m_vm->sampleMiB());
    m_folderButton->setText(ui::wording("Choose folder …", "Ordner wählen …"));
    m_folderButton->setEnabled(!running);
    const QString folder = m_vm->folderURL().value_or(ui::wording("No folder chosen", "Kein Ordner gewählt"));
    static_cast<MiddleElidedLabel*>(m_folderPath)->setFullText(folder);
    m_fileSizeLabel->setText(ui::wording("Size of the test file", "Größe der Testdatei"));
    choose(m_fileSize, m_vm->fileSizeMiB());
    m_profiles->setText(fourProfileTestName(ui::isGerman()) + ui::wording(" (SEQ 1 MiB, RND 4 KiB, Q1 and Q8/Q32)",
                                                                          " (SEQ 1 MiB, RND 4 KiB, Q1 und Q8/Q32)"));
    if (m_profiles->isChecked() != m_vm->randomTests())
        m_profiles->setChecked(m_vm->randomTests());
    m_profiles->setEnabled(!running);
    // The duration applies to the sub-tests of the profile test, so the whole row goes when that
    // test is off.
    m_durationRow->setVisible(m_vm->randomTests());
    m_durationLabel->setText(ui::wording("Duration per sub-test", "Dauer je Teilmessung"));
    choose(m_duration, m_vm->seconds());
    m_duration->setEnabled(!running);
    if (running) {
        // Clears the button's own style sheet, so the stop button is not drawn with styling set
        // for the start state.
        m_startStop->setStyleSheet(QString());
        m_startStop->setText(ui::wording("Stop", "Stoppen"));
        m_startStop->setIcon(ui::symbolIcon("stop.fill"));
    } else {
        makeProminent(m_startStop, m_brand, "play.fill", true);
        m_startStop->setText(ui::wording("Start benchmark", "Benchmark starten"));
    }
    m_note->setText(
        ui::wording("Note: do not start the benchmark at the same time as an image run or other access to "
                    "the same drive – the values would be distorted.",
                    "Hinweis: Den Benchmark nicht gleichzeitig mit einem Abbild oder anderen Zugriffen auf "
                    "dasselbe Laufwerk starten – die Werte werden sonst verfälscht."));
    const QString& error = m_vm->errorText();
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
    m_errorHint->setMessage(error);
    // refresh runs on many changes while the same error stays on show. Scrolling for a new text
    // alone keeps the page from pulling the user back to it each time. Without a scroll area set,
    // the error is still shown, just not scrolled to.
    if (!error.isEmpty() && error != m_lastError && m_scroll) {
        // A refusal must not go unseen below the fold.
        QTimer::singleShot(0, this, [this] {
            // Runs on the next turn of the event loop, when the label just made visible has had a
            // chance to get its place in the layout. The error may have been cleared by then,
            // hence the second look. The 20 and 40 are the margins kept around the label, across
            // and down.
            if (m_scroll && m_error->isVisible())
                m_scroll->ensureWidgetVisible(m_error, 20, 40);
        });
    }
    // An empty text is stored too, so the same error appearing again after it was cleared counts
    // as new and is scrolled to once more.
    m_lastError = error;
}

// Stage and message are shown as the status delivers them; the two closing sentences are worded
// here. Those two depend on the state, so neither shows in any other state, while the message
// shows whenever it is not empty and may stand beside one of them.
void BenchPage::refreshStatus(const diagnostics::BenchStatus& status)
{
    m_gauge->setValues(gaugeFraction(status), m_brand, QString::asprintf("%.0f", status.currentMBps),
                       QStringLiteral("MB/s"));
    m_stage->setText(QString::fromStdString(status.stage));
    // Clamped before scaling because QProgressBar ignores a value outside its range and would keep
    // the old position. A progress of 0.4567 sets the bar to 457, and the label below it reads 46
    // %.
    m_progress->setValue(static_cast<int>(std::lround(std::clamp(status.progress, 0.0, 1.0) * 1000)));
    m_percent->setText(QString::asprintf("%.0f %%", status.progress * 100));
    m_stopped->setText(ui::wording("The test was stopped.", "Der Test wurde gestoppt."));
    m_stopped->setVisible(status.state == diagnostics::bench_state::kStopped);
    m_finished->setText(ui::wording("The test has finished.", "Der Test ist abgeschlossen."));
    m_finished->setVisible(status.state == diagnostics::bench_state::kFinished);
    const QString message = QString::fromStdString(status.message);
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    m_messageHint->setMessage(message);
}

// Splits the points by series name in one pass, keeping their order: "write" goes to the orange
// line and every other name to the read line. The highest value is taken over both, as they share
// one axis.
void BenchPage::refreshCurve(const diagnostics::BenchStatus& status)
{
    m_curveCard->setHeading(ui::wording("Speed curve", "Geschwindigkeitsverlauf"));
    ui::AreaLineChart::Series write{ui::wording("Write", "Schreiben"), ui::orangeColor(), {}};
    ui::AreaLineChart::Series read{ui::wording("Read", "Lesen"), m_brand, {}};
    double highest = 0;
    for (const diagnostics::BenchPoint& point : status.points) {
        (point.series == "write" ? write : read).points.emplace_back(point.x, point.y);
        highest = std::max(highest, point.y);
    }
    std::vector<ui::AreaLineChart::Series> series;
    // An empty series is left out, so a read-only run gives the chart one line. The moved-from
    // series must not be used after this.
    if (!write.points.empty())
        series.push_back(std::move(write));
    if (!read.points.empty())
        series.push_back(std::move(read));
    m_chart->setSeries(std::move(series));
    // A tenth of headroom keeps the peak off the upper edge: a highest point of 500 MB/s sets the
    // axis to 550.
    m_chart->setYMax(highest * 1.1);
    // The x values carry no unit of their own. They are positions in the raw mode and seconds in
    // the file mode, so the mode picks the title.
    m_chart->setXTitle(m_vm->mode() == kRaw
                           ? ui::wording("Position on the drive (GB)", "Position auf dem Laufwerk (GB)")
                           : ui::wording("Time (s)", "Zeit (s)"));
}

// Notes first what is about to be shown, since refresh compares against it, then replaces the
// tiles, the profile table and the result rows as a whole.
void BenchPage::rebuildResults(const diagnostics::BenchStatus& status)
{
    m_shownStatus = status;
    m_shownGerman = ui::isGerman();
    // takeAt hands over the layout item but not its widget, so both are deleted here. Dropping the
    // item alone would leave the old card visible as a child of the result area.
    while (QLayoutItem* item = m_resultStack->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The cards were just deleted together with their children. The getters return these pointers,
    // so they must be null until a new card is made.
    m_sequentialCard = nullptr;
    m_sequentialTiles = nullptr;
    m_profileCard = nullptr;
    const auto& metrics = status.metrics;
    const auto has = [&metrics](const char* key) { return metrics.count(key) > 0; };

    // One of the three averages has to exist for the card to appear; a minimum or maximum alone
    // does not bring it up.
    if (has("curve_avg") || has("w_avg") || has("r_avg")) {
        m_sequentialCard = new TestCard(m_brand, "arrow.right.circle", m_resultArea);
        m_sequentialCard->setHeading(ui::wording("Sequential", "Sequenziell"));
        m_sequentialTiles = new TileGrid(m_tileColumns, m_sequentialCard);
        struct Line {
            const char* key;
            const char* symbol;
            const char* english;
            const char* german;
        };
        // The order here is the order of the tiles. The read average and minimum are listed twice
        // under different keys, and a key without a value gives no tile.
        static constexpr std::array<Line, 8> kLines{{
            {"curve_avg", "arrow.up.right", "Read average", "Lesen Mittel"},
            {"curve_max", "speedometer", "Read maximum", "Lesen Maximum"},
            {"curve_min", "tortoise", "Read minimum", "Lesen Minimum"},
            {"curve_bad", "exclamationmark.triangle.fill", "Points with errors", "Messpunkte mit Fehler"},
            {"w_avg", "square.and.pencil", "Write average", "Schreiben Mittel"},
            {"w_min", "tortoise", "Write minimum", "Schreiben Minimum"},
            {"r_avg", "arrow.up.right", "Read average", "Lesen Mittel"},
            {"r_min", "tortoise", "Read minimum", "Lesen Minimum"},
        }};
        std::vector<QWidget*> tiles;
        for (const Line& line : kLines) {
            const auto value = metricValue(metrics, line.key);
            if (!value)
                continue;
            QString text = rateText(*value) + QStringLiteral(" MB/s");
            int level = 0;
            // This entry is a count, not a speed: 3 bad points out of 64 read "3 / 64" with level
            // 2, and none read "0 / 64" with level 3. The string_view compares the characters,
            // where comparing the two pointers would compare addresses.
            if (std::string_view(line.key) == "curve_bad") {
                text = QString::asprintf("%.0f / %.0f", *value, metricValue(metrics, "curve_points").value_or(0));
                level = *value > 0 ? 2 : 3;
            }
            tiles.push_back(new MetricTile(m_brand, QString::fromUtf8(line.symbol),
                                           ui::wording(line.english, line.german), text, level, m_sequentialTiles));
        }
        m_sequentialTiles->setTiles(std::move(tiles));
        m_sequentialCard->content()->addWidget(m_sequentialTiles);
        m_resultStack->addWidget(m_sequentialCard);
    }
    // A single read rate is enough to show the card. The table lists all four profiles from the
    // start, with dashes for rates that have no value yet.
    if (has("seq1m_q8_r") || has("rnd4k_q1_r") || has("seq1m_q1_r") || has("rnd4k_q32_r")) {
        m_profileCard = new TestCard(m_brand, "square.grid.2x2", m_resultArea);
        m_profileCard->setHeading(fourProfileTestName(ui::isGerman()));
        m_profileCard->content()->addWidget(profileTable(metrics, m_profileCard));
        m_resultStack->addWidget(m_profileCard);
    }

    m_resultBox->setVisible(!status.results.empty());
    m_resultToggle->setText(ui::wording("All measurements as a list", "Alle Messwerte als Liste"));
    m_copyResults->setText(ui::wording("Copy results", "Ergebnisse kopieren"));
    // Empties just the rows. The copy button sits in the outer layout of the holder and survives.
    while (QLayoutItem* item = m_resultRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<diagnostics::InfoRow> rows;
    for (const diagnostics::BenchResult& result : status.results)
        rows.push_back(diagnostics::InfoRow::make(result.label, result.value));
    m_resultRows->addWidget(rowList(rows, m_resultRowsHolder));
}

// Builds the keys from the profile id and a suffix: "seq1m_q8" gives "seq1m_q8_r" for the read
// rate, "seq1m_q8_iops_r" and "seq1m_q8_lat_avg_r", and the same with w for writing. A new profile
// needs one more entry in kRows and metrics named this way.
QWidget* BenchPage::profileTable(const std::map<std::string, double>& metrics, QWidget* parent)
{
    auto* table = new QWidget(parent);
    auto* column = new QVBoxLayout(table);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const std::array<std::pair<const char*, const char*>, 4> kRows{{
        {"SEQ 1 MiB\nQ8", "seq1m_q8"},
        {"SEQ 1 MiB\nQ1", "seq1m_q1"},
        {"RND 4 KiB\nQ32", "rnd4k_q32"},
        {"RND 4 KiB\nQ1", "rnd4k_q1"},
    }};
    for (const auto& [label, id] : kRows) {
        const std::string key = id;
        auto* row = new ProfileRow(table);
        row->setObjectName(QString::fromStdString(key));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        auto* name = new QLabel(QString::fromUtf8(label), row);
        QFont bold = ui::Card::calloutFont(font());
        bold.setWeight(QFont::DemiBold);
        name->setFont(bold);
        // The same width in each row, together with equal stretch for the two cells, lines up the
        // read and write columns although every row has a layout of its own.
        name->setFixedWidth(110);
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(
            profileCell(ui::wording("Read", "Lesen"), metricValue(metrics, key + "_r"),
                        metricValue(metrics, key + "_iops_r"), metricValue(metrics, key + "_lat_avg_r"), row),
            1, Qt::AlignTop);
        line->addWidget(
            profileCell(ui::wording("Write", "Schreiben"), metricValue(metrics, key + "_w"),
                        metricValue(metrics, key + "_iops_w"), metricValue(metrics, key + "_lat_avg_w"), row),
            1, Qt::AlignTop);
        column->addWidget(row);
    }
    // Appears once the 99th percentile exists. With an average of 85 and a percentile of 210 it
    // reads "average 85 µs, 99% below 210 µs", showing the slow outliers that the average in the
    // row hides.
    if (const auto p99 = metricValue(metrics, "rnd4k_q1_lat_p99_r")) {
        const double average = metricValue(metrics, "rnd4k_q1_lat_avg_r").value_or(0);
        auto* latency =
            captionText(ui::wording("Latency RND 4 KiB Q1 (read): average ", "Latenz RND 4 KiB Q1 (Lesen): Mittel ") +
                            QString::asprintf("%.0f µs", average) + ui::wording(", 99% below ", ", 99 % unter ") +
                            QString::asprintf("%.0f µs", *p99),
                        table);
        latency->setObjectName(QStringLiteral("latencyLine"));
        column->addWidget(latency);
    }
    return table;
}

}  // namespace halvora::test_screen
