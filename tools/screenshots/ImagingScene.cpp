/*
 * Lets a tool drive the imaging view model unattended, answering its questions and writing the
 * status reports a helper would write. The services keep a reference to the Scene, so it must
 * outlive them, and later changes to its clock or target take effect at the next call.
 */
#include "ImagingScene.h"

#include "imaging_screen/RescueViewModel.h"

#include <QFile>

#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace halvora::screenshots {

imaging_screen::RescueServices sceneServices(Scene& scene)
{
    imaging_screen::RescueServices services = imaging_screen::systemServices();
    services.runAlert = [](const QString&, const QString&, const QStringList&) { return 0; };
    services.savePanel = [&scene](const imaging_screen::PanelRequest&) { return std::optional(scene.target); };
    services.setClipboard = [](const QString&) {};
    services.now = [&scene] { return scene.clock; };
    services.executablePath = [] { return QStringLiteral(HALVORA_EXE); };
    return services;
}

QString writeSource(const Scene& scene, std::size_t bytes)
{
    const QString path = scene.folder.filePath(QStringLiteral("card-reader.bin"));
    std::string data(bytes, '\0');
    // The fixed seed gives the same bytes on every run.
    std::mt19937 random(11);
    for (std::size_t i = 0; i < bytes; i += 512)
        data[i] = static_cast<char>(random());
    std::ofstream(path.toStdString(), std::ios::binary) << data;
    return path;
}

void report(imaging_screen::RescueViewModel& model, const imaging::RescueStatus& status)
{
    // Needs a run that has a workDir(). The file is closed before pollStatus so that the whole
    // status is on disk when the model reads it.
    QFile file(*model.workDir() + QStringLiteral("/status.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(*imaging::encode(status)));
    file.close();
    model.pollStatus();
}

}  // namespace halvora::screenshots
