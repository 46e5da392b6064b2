/*
 * Supplies the real services the view model works with: file dialog, clock, awake hold, volume
 * test and image tool. The callables keep no state of their own, and copies of the struct share
 * one awake hold through its shared pointer.
 */
#include "recovery_screen/RecoveryServices.h"

#include "helper/SleepGuard.h"
#include "ui/PanelMessage.h"

#include <QFileDialog>

#include <sys/stat.h>

namespace halvora::recovery_screen {

namespace {

class SleepGuardHold : public AwakeHold {
public:
    void begin(const std::string& reason) override { m_guard.begin(reason); }
    void end() override { m_guard.end(); }

private:
    helper::SleepGuard m_guard;
};

std::optional<QString> runChooser(const ChooseRequest& request)
{
    QFileDialog dialog;
    ui::addPanelMessage(dialog, request.message);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (request.folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Blocks until the dialog closes; cancelling and an empty selection both give none.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

}  // namespace

RecoveryServices systemServices()
{
    RecoveryServices s;
    s.choose = runChooser;
    s.now = [] { return QDateTime::currentDateTime(); };
    s.awake = std::make_shared<SleepGuardHold>();
    // Two paths on one mounted file system have the same device number. A path that stat cannot
    // reach gives none, not a number that might match.
    s.volumeOf = [](const std::string& path) -> std::optional<std::uint64_t> {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(st.st_dev);
    };
    s.attach = [](const std::string& path, bool german) { return analysis::MountedImage::attach(path, german); };
    s.detach = [](const analysis::MountedImage& image, bool german) {
        return analysis::MountedImage::detach(image, german);
    };
    return s;
}

}  // namespace halvora::recovery_screen
