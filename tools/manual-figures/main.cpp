// halvora_manual_figures OUTPUT_DIR [ID …]: renders the manual's figures in
// English and German as OUTPUT_DIR/help_<id>_<lang>.png – the drawn diagrams
// and the screens grabbed offscreen. Without ids it renders all twelve.
#include "Diagrams.h"
#include "ScreenFigures.h"

#include "ui/LangStore.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace halvora;

// The language is set first because grabScreenFigure reads it from ui::isGerman(), while
// drawDiagram gets it as an argument. An id that is not a diagram's goes to grabScreenFigure
// unchecked, so main tests it beforehand. A null image counts as a failure, just like a file that
// cannot be written.
bool renderOne(const QDir& dir, const QString& id, const QString& lang)
{
    ui::LangStore::shared().setCode(lang);
    const bool german = lang == QLatin1String("de");
    const QImage image = manual_figures::diagramIds().contains(id) ? manual_figures::drawDiagram(id, german)
                                                                   : manual_figures::grabScreenFigure(id);
    const QString path = dir.filePath(QStringLiteral("help_%1_%2.png").arg(id, lang));
    if (image.isNull() || !image.save(path, "PNG", 9)) {
        std::fprintf(stderr, "cannot render %s\n", qPrintable(path));
        return false;
    }
    // Prints device pixels, not display size: a grab of 1180 by 1320 points reads 2360x2640.
    std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // setPath does not reach QSettings objects that already exist, so it runs before the
    // application is built. Declared first, the temporary folder also outlives the application.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QApplication application(argc, argv);
    // The same look on every machine that reruns this, whatever its desktop.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QApplication::setFont(font);
    if (argc < 2) {
        std::fputs("usage: halvora_manual_figures OUTPUT_DIR [ID ...]\n", stderr);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with any missing parents and also succeeds when it is already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList ids;
    for (int i = 2; i < argc; ++i)
        ids << QString::fromLocal8Bit(argv[i]);
    const QStringList known = manual_figures::diagramIds() + manual_figures::screenFigureIds();
    if (ids.isEmpty())
        ids = known;
    bool ok = true;
    for (const QString& id : ids) {
        // An unknown id makes the exit code 1, but the remaining ids are still rendered.
        if (!known.contains(id)) {
            std::fprintf(stderr, "unknown figure %s\n", qPrintable(id));
            ok = false;
            continue;
        }
        // renderOne stands left of && so that an earlier failure does not skip it.
        for (const char* lang : {"en", "de"})
            ok = renderOne(dir, id, QString::fromLatin1(lang)) && ok;
    }
    return ok ? 0 : 1;
}
