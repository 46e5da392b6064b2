// A Qt platform plugin of a hostile user, for the attack tests: Qt loads it
// for "-platform evil" or QT_QPA_PLATFORM=evil from the folder it is told.
// Loading it is enough: its constructor leaves "loaded-by-uid-<euid>" beside
// the library file, whatever the process's environment holds by then.
#include <QObject>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void leaveMarker()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&leaveMarker), &info) == 0 || !info.dli_fname)
        return;
    std::string path = info.dli_fname;
    path = path.substr(0, path.rfind('/') + 1) + "loaded-by-uid-" + std::to_string(::geteuid());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

}  // namespace

class EvilPlatformPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "evil.json")
};

#include "EvilPlatformPlugin.moc"
