/*
 * Builds the option controls and keeps them in step with the view model in both directions. User
 * input goes through the connections made in connectControls() to the model's setters; the model's
 * changed signal, like a language change, leads back to refresh(), which rewrites texts, values,
 * enabled state and visibility from the model. The model is thus the one source of the option
 * values, and the widgets only mirror it. Combo boxes carry no values of their own: their indexes
 * point into the constant arrays, which must stay in the same order as the items.
 */
#include "imaging_screen/OptionsSection.h"

#include "imaging_screen/RangeUnit.h"
#include "imaging_screen/RescueViewModel.h"
#include "ui/CheckRow.h"
#include "ui/LangStore.h"
#include "ui/ScreenLabels.h"
#include "ui/SegmentedPicker.h"
#include "ui/Wording.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <array>

namespace halvora::imaging_screen {

namespace {

// The position is the combo box index, for filling, reading and showing alike, so adding or
// reordering sizes here needs no other change.
constexpr std::array kBlockSizes{1, 2, 4, 8, 16};
// Zero stands for the automatic choice and is shown as a word rather than as a size.
constexpr std::array kSkipSizes{0, 1, 4, 16, 64, 256};
// Shared by the stepper, the slider and the clamp in writeReadTimeout(), so that the three cannot
// drift apart.
constexpr int kTimeoutMin = 1;
constexpr int kTimeoutMax = 360;

// The row has no parent yet; the layout it is added to takes it over. The control gets all the
// width the label leaves.
QHBoxLayout* labelled(QLabel* label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(control, 1);
    return row;
}

// Gives -1 for a value that is not in the list, which as a combo box index means no selection.
// Among the block sizes 8 is found at index 3, while 3 would leave the box blank.
template <std::size_t N> int indexOf(const std::array<int, N>& values, int value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? -1 : static_cast<int>(it - values.begin());
}

// Writing a line edit's text moves its cursor to the end and clears its undo history. Skipping
// equal text lets the user go on typing in the middle of a field when a refresh follows each
// keystroke.
void setText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

}  // namespace

// The order matters: the controls must exist before they are connected, and setting a range that
// starts at 1 moves a new stepper or slider from 0 to 1. Were the connections already in place,
// that would write a limit of 1 second to the model. The closing refresh() then fills in texts and
// values.
OptionsSection::OptionsSection(RescueViewModel* model, QWidget* parent) : ui::Card(parent), m_model(model)
{
    buildChoices();
    buildStuckRead();
    buildRange();
    connectControls();
    connect(m_model, &RescueViewModel::changed, this, &OptionsSection::refresh);
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &OptionsSection::refresh);
    refresh();
}

void OptionsSection::buildChoices()
{
    m_blockSizeLabel = new QLabel(this);
    m_blockSize = new QComboBox(this);
    for (int mib : kBlockSizes)
        m_blockSize->addItem(QStringLiteral("%1 MiB").arg(mib));
    content()->addLayout(labelled(m_blockSizeLabel, m_blockSize));
    m_retries = new QSpinBox(this);
    m_retries->setRange(0, 5);
    content()->addWidget(m_retries);
    m_sparse = new ui::CheckRow(this);
    content()->addWidget(m_sparse);
    m_sparseNote = ui::captionLabel(this);
    content()->addWidget(m_sparseNote);
    m_directionLabel = new QLabel(this);
    m_direction = new QComboBox(this);
    // Two empty items hold the places; relabel() gives them their text. Index 1 is the reverse
    // direction, both when read and when shown.
    m_direction->addItems({QString(), QString()});
    content()->addLayout(labelled(m_directionLabel, m_direction));
    m_skipLabel = new QLabel(this);
    m_skip = new QComboBox(this);
    // One placeholder per size, so that relabel() can name each entry by its index in the current
    // language.
    for (std::size_t i = 0; i < kSkipSizes.size(); ++i)
        m_skip->addItem(QString());
    content()->addLayout(labelled(m_skipLabel, m_skip));
}

void OptionsSection::buildStuckRead()
{
    // A container of its own lets refresh() disable the whole group with one call, since child
    // widgets follow their parent.
    m_stuckRead = new QWidget(this);
    auto* column = new QVBoxLayout(m_stuckRead);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_timeoutLabel = new QLabel(m_stuckRead);
    m_timeoutStepper = new QSpinBox(m_stuckRead);
    m_timeoutStepper->setRange(kTimeoutMin, kTimeoutMax);
    auto* row = new QHBoxLayout;
    row->addWidget(m_timeoutLabel);
    row->addStretch(1);
    row->addWidget(m_timeoutStepper);
    column->addLayout(row);
    m_timeoutSlider = new QSlider(Qt::Horizontal, m_stuckRead);
    m_timeoutSlider->setRange(kTimeoutMin, kTimeoutMax);
    column->addWidget(m_timeoutSlider);
    m_timeoutNote = ui::captionLabel(m_stuckRead);
    column->addWidget(m_timeoutNote);
    content()->addWidget(m_stuckRead);
}

void OptionsSection::buildRange()
{
    m_rangeEnabled = new ui::CheckRow(this);
    content()->addWidget(m_rangeEnabled);
    // Both fields sit in one widget so that they are shown, hidden and disabled together.
    m_rangeFields = new QWidget(this);
    auto* fields = new QHBoxLayout(m_rangeFields);
    fields->setContentsMargins(0, 0, 0, 0);
    m_rangeStart = new QLineEdit(m_rangeFields);
    m_rangeEnd = new QLineEdit(m_rangeFields);
    fields->addWidget(m_rangeStart);
    fields->addWidget(m_rangeEnd);
    content()->addWidget(m_rangeFields);
    std::vector<int> tags;
    QStringList labels;
    for (RangeUnit unit : kRangeUnits) {
        // The enum value itself serves as the tag; the chosen handler casts it back, and refresh()
        // selects the segment by the same number.
        tags.push_back(static_cast<int>(unit));
        labels << label(unit);
    }
    m_rangeUnit = new ui::SegmentedPicker(tags, this);
    m_rangeUnit->setLabels(labels);
    content()->addWidget(m_rangeUnit);
    m_rangeNote = ui::captionLabel(this);
    content()->addWidget(m_rangeNote);
}

void OptionsSection::connectControls()
{
    // Only signals of the user's own actions write to the model, and refresh()
    // blocks the value signals it would cause: no echo, no loop.
    connect(m_blockSize, &QComboBox::activated, m_model, [this](int i) { m_model->setChunkMiB(kBlockSizes.at(i)); });
    connect(m_retries, &QSpinBox::valueChanged, m_model, [this](int v) { m_model->setRetries(v); });
    connect(m_sparse->box(), &QCheckBox::clicked, m_model, [this](bool on) { m_model->setSparse(on); });
    connect(m_direction, &QComboBox::activated, m_model, [this](int i) { m_model->setReverse(i == 1); });
    connect(m_skip, &QComboBox::activated, m_model, [this](int i) { m_model->setSkipMiB(kSkipSizes.at(i)); });
    // Stepper and slider share one slot. Neither sets the other directly; the next refresh()
    // brings both to the model's value.
    connect(m_timeoutStepper, &QSpinBox::valueChanged, this, &OptionsSection::writeReadTimeout);
    connect(m_timeoutSlider, &QSlider::valueChanged, this, &OptionsSection::writeReadTimeout);
    connect(m_rangeEnabled->box(), &QCheckBox::clicked, m_model, [this](bool on) { m_model->setRangeEnabled(on); });
    // textEdited fires for typing but not for setText(), so filling the fields from the model does
    // not write back. The raw text is passed on as typed, without any parsing here.
    connect(m_rangeStart, &QLineEdit::textEdited, m_model, [this](const QString& t) { m_model->setRangeStartText(t); });
    connect(m_rangeEnd, &QLineEdit::textEdited, m_model, [this](const QString& t) { m_model->setRangeEndText(t); });
    connect(m_rangeUnit, &ui::SegmentedPicker::chosen, m_model,
            [this](int tag) { m_model->setRangeUnit(static_cast<RangeUnit>(tag)); });
}

QCheckBox* OptionsSection::sparse() const
{
    return m_sparse->box();
}

QCheckBox* OptionsSection::rangeEnabled() const
{
    return m_rangeEnabled->box();
}

void OptionsSection::writeReadTimeout(int seconds)
{
    // The two controls already stay within these limits, but the method is public and may be
    // called with any number: 0 becomes 1 and 400 becomes 360.
    m_model->setReadTimeoutSec(std::clamp(seconds, kTimeoutMin, kTimeoutMax));
}

// Sets the texts that depend on the language alone. It runs at the start of each refresh(), so a
// language change needs no separate path; the label showing the current limit is left to
// refresh(), as it contains a number from the model.
void OptionsSection::relabel()
{
    setTitle(ui::wording("3 · Options", "3 · Optionen"));
    m_blockSizeLabel->setText(ui::wording("Block size", "Blockgröße"));
    // The wording is the spin box's prefix, so this control needs no label beside it.
    m_retries->setPrefix(ui::wording("Retries for bad sectors: ", "Wiederholungen für defekte Sektoren: "));
    m_sparse->setText(ui::wording("Skip empty areas (sparse file, saves space)",
                                  "Leere Bereiche überspringen (Sparse-Datei, spart Platz)"));
    m_sparseNote->setText(ui::wording(
        "Applies only to file systems with sparse files, such as ext4, XFS or Btrfs. exFAT and HFS+ have no sparse "
        "files: there the image always takes its full size.",
        "Gilt nur für Dateisysteme mit Sparse-Dateien wie ext4, XFS oder Btrfs. Auf exFAT und HFS+ gibt es keine "
        "Sparse-Dateien: Dort belegt das Abbild immer die volle Größe."));
    m_directionLabel->setText(ui::wording("Read direction (pass 1)", "Leserichtung (Durchgang 1)"));
    m_direction->setItemText(0, ui::wording("Forwards", "Vorwärts"));
    m_direction->setItemText(1, ui::wording("Backwards", "Rückwärts"));
    m_skipLabel->setText(ui::wording("Skip after read error", "Sprung nach Lesefehler"));
    for (std::size_t i = 0; i < kSkipSizes.size(); ++i)
        m_skip->setItemText(static_cast<int>(i), kSkipSizes[i] == 0 ? ui::wording("Automatic", "Automatisch")
                                                                    : QStringLiteral("%1 MiB").arg(kSkipSizes[i]));
    m_timeoutNote->setText(ui::wording(
        "If the source drive does not answer a single read for this long, the app gives up that read, saves "
        "progress and waits for the drive. Small values detect stalls sooner but may mistake a merely slow drive "
        "for a stuck one. Recommended: 30 to 90 s.",
        "Antwortet das Quelllaufwerk auf einen einzelnen Lesezugriff so lange nicht, gibt die App den Zugriff auf, "
        "sichert den Stand und wartet auf das Laufwerk. Kleine Werte erkennen Hänger schneller, können aber ein nur "
        "langsames Laufwerk fälschlich als hängend einstufen. Empfohlen: 30 bis 90 s."));
    m_rangeEnabled->setText(ui::wording("Read only a range", "Nur einen Bereich lesen"));
    m_rangeStart->setPlaceholderText(ui::wording("From (empty = start)", "Von (leer = Anfang)"));
    m_rangeEnd->setPlaceholderText(ui::wording("To (empty = end)", "Bis (leer = Ende)"));
    m_rangeNote->setText(ui::wording(
        "Numbers with comma or dot; values starting with 0x are hexadecimal (for LBA: block number). The mapfile "
        "remembers everything, so you can read further ranges into the same image later.",
        "Zahlen mit Komma oder Punkt; mit 0x beginnende Werte sind hexadezimal (bei LBA: Blocknummer). Das Mapfile "
        "merkt sich alles: Du kannst später weitere Bereiche am selben Abbild lesen."));
}

// Safe to repeat at any time, as it only copies from the model to the widgets.
void OptionsSection::refresh()
{
    relabel();
    const bool editable = !m_model->running();
    // Spin boxes and sliders report valueChanged for changes made by code too, so these three need
    // blocking. The combo boxes' activated and the check boxes' clicked come only from the user.
    // The blockers must be named variables: they hold until the function ends, whereas temporaries
    // would release the signals at once.
    const QSignalBlocker b1(m_retries), b2(m_timeoutStepper), b3(m_timeoutSlider);
    m_blockSize->setCurrentIndex(indexOf(kBlockSizes, m_model->chunkMiB()));
    // A value outside 0 to 5 would be shown at the nearest limit, and thanks to the blocker that
    // display would not change the model.
    m_retries->setValue(m_model->retries());
    m_sparse->box()->setChecked(m_model->sparse());
    m_direction->setCurrentIndex(m_model->reverse() ? 1 : 0);
    m_skip->setCurrentIndex(indexOf(kSkipSizes, m_model->skipMiB()));
    m_timeoutLabel->setText(ui::wording("Limit for stuck reads: %1 s", "Grenze für hängende Zugriffe: %1 s")
                                .arg(m_model->readTimeoutSec()));
    m_timeoutStepper->setValue(m_model->readTimeoutSec());
    m_timeoutSlider->setValue(m_model->readTimeoutSec());
    m_rangeEnabled->box()->setChecked(m_model->rangeEnabled());
    setText(m_rangeStart, m_model->rangeStartText());
    setText(m_rangeEnd, m_model->rangeEndText());
    m_rangeUnit->setCurrentTag(static_cast<int>(m_model->rangeUnit()));

    // The list type is spelled out because the pointers have different classes and would not
    // deduce to a common one. The two containers stand for the controls inside them.
    for (QWidget* w : std::initializer_list<QWidget*>{m_blockSize, m_retries, m_sparse, m_direction, m_skip,
                                                      m_stuckRead, m_rangeEnabled, m_rangeFields, m_rangeUnit})
        w->setEnabled(editable);
    // Depends on the option and not on whether a run is under way, so a range in use stays
    // readable while its fields are disabled. The check box itself remains visible to switch the
    // range on again.
    const bool range = m_model->rangeEnabled();
    m_rangeFields->setVisible(range);
    m_rangeUnit->setVisible(range);
    m_rangeNote->setVisible(range);
}

}  // namespace halvora::imaging_screen
