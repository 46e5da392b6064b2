/*
 * Fills a TestServices with the real system calls, each as a small lambda the drive test model
 * stores and calls later. None captures anything, so the model can copy the listing and report
 * functions to a background thread without tying them to an object.
 */
#include "test_screen/TestServices.h"

#include "ui/DriveList.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>

namespace halvora::test_screen {

TestServices TestServices::system()
{
    TestServices services;
    services.listSources = [] { return ui::listSources(); };
    services.buildReport = [](const diagnostics::DriveReportRequest& request) {
        return diagnostics::buildDriveReport(request);
    };
    services.adminReader = [] {
        return diagnostics::smartHelperReader(QCoreApplication::applicationFilePath().toStdString());
    };
    // Blocks in the dialog's own event loop until the user decides. An accepted dialog with an
    // empty selection counts as cancelled, so front() below has an element to return.
    services.chooseFolder = [](const QString& button, const QString& message) -> std::optional<QString> {
        QFileDialog dialog(QApplication::activeWindow(), message);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, button);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front();
    };
    services.setClipboard = [](const QString& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
    };
    services.executablePath = [] { return QCoreApplication::applicationFilePath(); };
    return services;
}

}  // namespace halvora::test_screen
