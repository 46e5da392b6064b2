/*
 * Holds the state of the drive test screen: drive list, selection, benchmark settings and the
 * SMART report. Listing and report building go through m_tasks as a pair of functions: the first
 * works on copies away from the model, the second hands the result to applySources() or
 * applyReport(). Each change of state ends in changed(), from which the view redraws.
 */
#include "test_screen/TestViewModel.h"

#include "ui/JobRegistry.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <algorithm>

namespace halvora::test_screen {

TestViewModel::TestViewModel(QObject* parent) : TestViewModel(TestServices::system(), parent)
{}

TestViewModel::TestViewModel(TestServices services, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_session(QStringLiteral("--bench"), ui::JobRegistry::shared())
{}

TestViewModel::~TestViewModel()
{
    // Keeps the shared registry from holding on to a model that is gone.
    ui::JobRegistry::shared().unregisterJob(*this);
}

// Returns a pointer into m_sources, valid only until applySources() replaces the list; null when
// no drive has the selected id.
const ui::SourceItem* TestViewModel::selectedSource() const
{
    auto it = std::find_if(m_sources.begin(), m_sources.end(),
                           [this](const ui::SourceItem& item) { return item.id == m_selectedID; });
    return it == m_sources.end() ? nullptr : &*it;
}

// Setting the current value again emits nothing, so a control that writes back what it was just
// given starts no new refresh. The setters below follow the same rule.
void TestViewModel::setSelectedID(const QString& id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    emit changed();
}

void TestViewModel::setMode(const QString& mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit changed();
}

void TestViewModel::setPositions(int positions)
{
    if (positions == m_positions)
        return;
    m_positions = positions;
    emit changed();
}

void TestViewModel::setSampleMiB(int mebibytes)
{
    if (mebibytes == m_sampleMiB)
        return;
    m_sampleMiB = mebibytes;
    emit changed();
}

void TestViewModel::setFileSizeMiB(int mebibytes)
{
    if (mebibytes == m_fileSizeMiB)
        return;
    m_fileSizeMiB = mebibytes;
    emit changed();
}

void TestViewModel::setSeconds(int seconds)
{
    if (seconds == m_seconds)
        return;
    m_seconds = seconds;
    emit changed();
}

void TestViewModel::setRandomTests(bool on)
{
    if (on == m_randomTests)
        return;
    m_randomTests = on;
    emit changed();
}

void TestViewModel::loadSources()
{
    m_loadingSources = true;
    emit changed();
    // Copied so that the background function does not reach into the model.
    auto lister = m_services.listSources;
    m_tasks.run(
        [lister] {
            std::vector<ui::SourceItem> whole;
            for (ui::SourceItem& item : lister())
                if (item.isWhole)
                    whole.push_back(std::move(item));
            return whole;
        },
        [this](std::vector<ui::SourceItem> list) { applySources(std::move(list)); });
}

// Keeps the selection if its drive is still listed, otherwise takes the first. With "b" selected,
// a new list of "a" and "c" selects "a"; an empty list clears the selection. The id is set
// directly so that changed() is emitted once, with list, selection and loading flag already
// consistent.
void TestViewModel::applySources(std::vector<ui::SourceItem> list)
{
    m_sources = std::move(list);
    if (!selectedSource())
        m_selectedID = m_sources.empty() ? QString() : m_sources.front().id;
    m_loadingSources = false;
    emit changed();
}

// Does nothing without a selected drive or while another report is being read. The old report is
// dropped at once, so the generation rises twice per completed read: here and in applyReport().
void TestViewModel::readReport(bool admin)
{
    const ui::SourceItem* item = selectedSource();
    if (!item || m_reading)
        return;
    m_reading = true;
    m_report.reset();
    ++m_reportGeneration;
    emit changed();
    diagnostics::DriveReportRequest request;
    request.diskName = item->wholeID.toStdString();
    request.german = ui::isGerman();
    if (admin)
        request.admin = m_services.adminReader();
    auto build = m_services.buildReport;
    // Drive and language are fixed at the start, so the report keeps its own drive name and
    // copyReport() its language, even if the user switches either meanwhile.
    const QString drive = item->wholeID;
    const bool german = request.german;
    m_tasks.run([build, request] { return build(request); },
                [this, drive, german](diagnostics::DriveReport report) {
                    m_reportGerman = german;
                    applyReport(std::move(report), drive);
                });
}

void TestViewModel::applyReport(diagnostics::DriveReport report, QString drive)
{
    m_report = std::move(report);
    ++m_reportGeneration;
    m_reportDrive = std::move(drive);
    m_reading = false;
    emit changed();
}

void TestViewModel::copyReport()
{
    if (!m_report)
        return;
    m_services.setClipboard(QStringLiteral("Halvora – ") + m_reportDrive + QStringLiteral("\n\n") +
                            QString::fromStdString(diagnostics::reportText(*m_report, m_reportGerman)));
}

void TestViewModel::chooseFolder()
{
    auto chosen = m_services.chooseFolder(
        ui::wording("Choose", "Wählen"),
        ui::wording("Folder on the drive to be tested", "Ordner auf dem Laufwerk, das getestet werden soll"));
    // Cancelling keeps the folder chosen before.
    if (!chosen)
        return;
    m_folderURL = *chosen;
    emit changed();
}

QString TestViewModel::jobTitle() const
{
    return ui::wording("Drive test", "Laufwerkstest");
}

void TestViewModel::requestStop()
{
    stopBenchmark();
}

}  // namespace halvora::test_screen
