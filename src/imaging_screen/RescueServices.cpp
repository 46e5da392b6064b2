#include "imaging_screen/RescueServices.h"

#include "platform/DiskTree.h"
#include "platform/DiskUnmount.h"
#include "platform/ProcessList.h"
#include "ui/PanelMessage.h"
#include "ui/WindowRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace halvora::imaging_screen {

namespace {

int runMessageBox(const QString& message, const QString& informative, const QStringList& buttons)
{
    QMessageBox box(QApplication::activeWindow());
    // Every alert of the screen asks before something goes on or is lost.
    ui::dressAlert(box, QMessageBox::Warning);
    box.setWindowModality(Qt::ApplicationModal);
    box.setText(message);
    box.setInformativeText(informative);
    // Return takes the first button. Escape takes the Cancel button wherever
    // it stands, never a button that goes on: the box would otherwise pick
    // its one reject-role button, which may be "Yes, start over".
    std::vector<QAbstractButton*> added;
    for (const QString& title : buttons) {
        const bool cancel = title == QLatin1String("Cancel") || title == QLatin1String("Abbrechen");
        const auto role = added.empty() ? QMessageBox::AcceptRole
                          : cancel      ? QMessageBox::RejectRole
                                        : QMessageBox::ActionRole;
        added.push_back(box.addButton(title, role));
        if (cancel)
            box.setEscapeButton(added.back());
    }
    if (!added.empty())
        box.setDefaultButton(static_cast<QPushButton*>(added.front()));
    box.exec();
    for (std::size_t i = 0; i < added.size(); ++i)
        if (box.clickedButton() == added[i])
            return static_cast<int>(i);
    // Closed without a button: an index past the buttons, which no alert
    // takes as its continuing answer.
    return static_cast<int>(added.size());
}

// One file panel; the save panel proposes a name, the open panel takes an
// existing file.
std::optional<QString> runFilePanel(const PanelRequest& request, bool save)
{
    QFileDialog dialog(nullptr, request.title);
    ui::addPanelMessage(dialog, request.message);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.startFolder.isEmpty())
        dialog.setDirectory(request.startFolder);
    if (save)
        dialog.selectFile(request.proposedName);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace

RescueServices systemServices()
{
    RescueServices s;
    s.runAlert = runMessageBox;
    s.savePanel = [](const PanelRequest& r) { return runFilePanel(r, true); };
    s.openPanel = [](const PanelRequest& r) { return runFilePanel(r, false); };
    s.setClipboard = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    s.now = [] { return QDateTime::currentDateTime(); };
    s.listDisks = [] { return platform::runLsblk(); };
    s.unmountDisk = [](const std::string& id, bool german) { return platform::unmountDisk(id, german); };
    s.processState = [](std::int32_t pid) { return platform::processState(pid); };
    s.processList = [] { return platform::processList(); };
    s.executablePath = [] { return QCoreApplication::applicationFilePath(); };
    return s;
}

}  // namespace halvora::imaging_screen
