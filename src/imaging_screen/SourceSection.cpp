/*
 * Shows the model's drive list and writes the user's choice back to the model. Clicks and typing
 * go straight to the model; its changed signal leads back to refresh(), which sets texts,
 * visibility and enabled state from the model again. refreshRows() keeps one row widget per source
 * and reuses the widgets between refreshes. A source can come from a row or from the typed path,
 * and a typed path takes the highlight away from the rows.
 */
#include "imaging_screen/SourceSection.h"

#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SourceRow.h"
#include "ui/BusySpinner.h"
#include "ui/LangStore.h"
#include "ui/ScreenLabels.h"
#include "ui/SymbolIcon.h"
#include "ui/Wording.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace halvora::imaging_screen {

SourceSection::SourceSection(RescueViewModel* model, QWidget* parent)
    : ui::Card(parent),
      m_model(model),
      m_header(new QWidget(this)),
      m_refresh(new QPushButton(m_header)),
      m_spinner(new ui::BusySpinner(m_header)),
      m_unmount(new QPushButton(m_header)),
      m_empty(ui::captionLabel(this)),
      m_manualPath(new QLineEdit(this)),
      m_hint(ui::captionLabel(this))
{
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(m_refresh);
    header->addWidget(m_spinner);
    header->addStretch(1);
    header->addWidget(m_unmount);
    content()->addWidget(m_header);

    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    // Rows are later inserted at their own index, ahead of this label, so it stays the last entry
    // of the list layout.
    m_list->addWidget(m_empty);
    content()->addLayout(m_list);
    content()->addWidget(m_manualPath);
    content()->addWidget(m_hint);
    m_refresh->setIcon(ui::symbolIcon(refreshButtonLabel().symbol));
    m_manualPath->setClearButtonEnabled(false);

    connect(m_refresh, &QPushButton::clicked, m_model, [this] { m_model->loadSources(); });
    connect(m_unmount, &QPushButton::clicked, m_model, [this] { m_model->unmountSelected(); });
    // textEdited comes from the user only, so a refresh never writes back.
    connect(m_manualPath, &QLineEdit::textEdited, m_model,
            [this](const QString& text) { m_model->setManualPath(text); });
    connect(m_model, &RescueViewModel::changed, this, &SourceSection::refresh);
    // All wording is set in refresh(), so a change of language only needs another run of it.
    connect(&ui::LangStore::shared(), &ui::LangStore::codeChanged, this, &SourceSection::refresh);
    refresh();
}

void SourceSection::refresh()
{
    const bool running = m_model->running();
    setTitle(ui::wording("1 · Source (read only)", "1 · Quelle (wird nur gelesen)"));
    m_refresh->setText(refreshButtonLabel().text);
    m_spinner->setVisible(m_model->loadingSources());
    // Disabling the header disables the Refresh and Unmount buttons inside it in one step.
    m_header->setEnabled(!running);

    const SourceItem* selected = nullptr;
    for (const SourceItem& item : m_model->sources())
        if (m_model->selectedID() && item.id == *m_model->selectedID()) {
            selected = &item;
            break;
        }
    // A whole drive offers Unmount even when it is not marked as mounted itself; a partition
    // offers it only while mounted. With no match in the list the button is hidden.
    m_unmount->setVisible(selected && (selected->isWhole || selected->mounted));
    m_unmount->setText(ui::wording("Unmount", "Aushängen"));
    m_unmount->setToolTip(ui::wording("Unmounts the volumes of this drive (no writing).",
                                      "Hängt die Volumes dieses Laufwerks aus (kein Schreiben)."));

    refreshRows();
    m_empty->setText(
        ui::wording("No drives found. If the partition table is damaged, enter the device name manually below.",
                    "Keine Laufwerke gefunden. Ist die Partitionstabelle defekt, den Gerätenamen unten von "
                    "Hand eintragen."));
    // While a search is running, an empty list does not yet mean that there are no drives, so the
    // text waits for the end of loading.
    m_empty->setVisible(m_model->sources().empty() && !m_model->loadingSources());

    // Only a text that differs is set, so typing keeps its cursor.
    if (m_manualPath->text() != m_model->manualPath())
        m_manualPath->setText(m_model->manualPath());
    m_manualPath->setPlaceholderText(ui::wording("or manually: /dev/sdb", "oder von Hand: /dev/sdb"));
    m_manualPath->setEnabled(!running);
    m_hint->setText(
        ui::wording("Choose the whole drive if the image should include the partition table. A file works "
                    "as a source for testing.",
                    "Ganzes Laufwerk wählen, wenn das Abbild auch die Partitionstabelle enthalten soll. Eine "
                    "Datei als Quelle ist zum Testen möglich."));
}

void SourceSection::refreshRows()
{
    const auto& sources = m_model->sources();
    // Surplus rows go from the end, so the remaining ones keep the index their click handler
    // captured. With five rows and three sources, rows 4 and 3 are deleted; deleting a widget also
    // takes it out of the layout and drops its connections.
    while (m_rows.size() > sources.size()) {
        delete m_rows.back();
        m_rows.pop_back();
    }
    while (m_rows.size() < sources.size()) {
        auto* row = new SourceRow(this);
        // The row stands for a position, not for a certain drive. Its handler looks up the source
        // at the moment of the click, so a reused row selects the drive it currently shows, and
        // the bounds check covers a list that has become shorter.
        const std::size_t index = m_rows.size();
        connect(row, &SourceRow::clicked, m_model, [this, index] {
            const auto& list = m_model->sources();
            if (index >= list.size())
                return;
            m_model->setSelectedID(list[index].id);
            // Clearing the typed path makes the clicked row count as the choice; with text left
            // there, no row would be highlighted.
            m_model->setManualPath(QString());
        });
        m_list->insertWidget(static_cast<int>(index), row);
        m_rows.push_back(row);
    }
    const QString mounted = ui::wording(" · mounted", " · eingehängt");
    // Any typed path suppresses the highlight on all rows, even if the model still holds a
    // selected ID.
    const bool typed = !m_model->manualPath().isEmpty();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const SourceItem& item = sources[i];
        // Every row is rewritten on each refresh, because after a reload the same widget may stand
        // for another drive. setLines() returns early if nothing differs.
        m_rows[i]->setLines(item.title, item.mounted ? item.detail + mounted : item.detail, item.isWhole);
        m_rows[i]->setSelected(!typed && m_model->selectedID() && *m_model->selectedID() == item.id);
        m_rows[i]->setEnabled(!m_model->running());
    }
}

}  // namespace halvora::imaging_screen
