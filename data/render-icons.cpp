// Renders the logo's vector artwork as the square PNG icons of the desktop's
// icon theme: render-icons LOGO.svg OUTDIR NAME SIZE... writes
// OUTDIR/<SIZE>x<SIZE>/apps/NAME.png for every size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Loads the SVG once, then for each requested size paints it into a fresh transparent square image
// and saves that before going on to the next size. Exit code 2 stands for bad arguments and 1 for
// an unreadable SVG or a failed write; either ends the run at once, and icons saved before it stay
// on disk.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render-icons LOGO.svg OUTDIR NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer logo(args[1]);
    if (!logo.isValid()) {
        std::fprintf(stderr, "render-icons: %s is no readable SVG\n", qPrintable(args[1]));
        return 1;
    }
    for (int i = 4; i < args.size(); ++i) {
        const int size = args[i].toInt();
        // toInt gives 0 for text that is no number, so such an argument ends here too.
        if (size <= 0)
            return 2;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        logo.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = dir + QLatin1Char('/') + args[3] + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
