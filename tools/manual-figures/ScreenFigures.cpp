#include "ScreenFigures.h"

#include "ImagingScene.h"
#include "RecoveryScene.h"

#include "TestScene.h"
#include "imaging/RescueStatus.h"
#include "imaging_screen/ActionFooter.h"
#include "imaging_screen/BlockMapView.h"
#include "imaging_screen/ImagingView.h"
#include "imaging_screen/LogList.h"
#include "imaging_screen/OptionsSection.h"
#include "imaging_screen/ProgressCard.h"
#include "imaging_screen/RateChartView.h"
#include "imaging_screen/RescueViewModel.h"
#include "imaging_screen/SourceRow.h"
#include "imaging_screen/SourceSection.h"
#include "imaging_screen/StatusColumn.h"
#include "imaging_screen/TargetSection.h"
#include "recovery_screen/RecoveryView.h"
#include "recovery_screen/RecoveryViewModel.h"
#include "support/FaultDisk.h"
#include "test_screen/BenchPage.h"
#include "test_screen/HealthPage.h"
#include "test_screen/TestParts.h"
#include "test_screen/TestScreen.h"
#include "test_screen/TestView.h"
#include "test_screen/TestViewModel.h"
#include "ui/Brand.h"
#include "ui/LangStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace halvora::manual_figures {

namespace {

using imaging_screen::ImagingView;
using imaging_screen::RescueViewModel;
using screenshots::Scene;

// The manual shows every figure at half its pixel size.
constexpr qreal kRatio = 2.0;
// Space between the parts of a figure made of two grabs, in points.
constexpr int kFigureGap = 12;

// An example machine: the system's NVMe drive, a failing USB SSD (the
// source of the manual's examples, `sdb`) and the backup disk.
QString exampleDrives()
{
    QFile file(QStringLiteral(":/manual-figures/drives.json"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QImage grabAt(QWidget* widget, const QRect& area = {})
{
    QTest::qWait(120);
    const QRect r = area.isNull() ? widget->rect() : area;
    QImage image(r.size() * kRatio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(kRatio);
    image.fill(widget->palette().color(QPalette::Window));
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(r), QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return image;
}

// A run into pass 1 halfway across a 1 TB drive that met a failing zone at
// about 41 %: rates dip there and recover behind it.
imaging::RescueStatus runningStatus(bool german, double now, int second)
{
    imaging::RescueStatus s;
    s.state = imaging::RescueState::Running;
    s.phase = "copy";
    s.message = german ? "Durchgang 1: Kopieren" : "Pass 1: copying";
    s.total = 1'000'204'886'016;
    s.finished = 498'216'206'336;
    s.bad = 3'145'728;
    s.nonTrimmed = 25'165'824;
    s.nonScraped = 6'291'456;
    s.nonTried = s.total - s.finished - s.bad - s.nonTrimmed - s.nonScraped;
    s.rangeEnd = s.total;
    s.rangeFinished = s.finished;
    s.rangeNonTried = s.nonTried;
    s.currentPos = s.finished + s.bad + s.nonTrimmed + s.nonScraped;
    s.elapsed = 1920 + second;
    s.errorEvents = 14;
    s.cells = std::string(2048, '0');
    for (int i = 0; i < 1024; ++i)
        s.cells[i] = '9';
    for (int i = 838; i < 862; ++i)
        s.cells[i] = (i % 3 == 0) ? 'B' : (i % 3 == 1 ? 'R' : '6');
    s.cells[1024] = '3';
    const char* lines[][2] = {
        {"09:02:11  Pass 1: copying", "09:02:11  Durchgang 1: Kopieren"},
        {"09:16:40  Read error at 410.2 GB (1 MiB skipped)", "09:16:40  Lesefehler bei 410,2 GB (1 MiB übersprungen)"},
        {"09:16:43  Read error at 411.5 GB (2 MiB skipped)", "09:16:43  Lesefehler bei 411,5 GB (2 MiB übersprungen)"},
        {"09:16:49  Read error at 414.9 GB (4 MiB skipped)", "09:16:49  Lesefehler bei 414,9 GB (4 MiB übersprungen)"},
        {"09:17:30  Reading smoothly again from 421.0 GB", "09:17:30  Ab 421,0 GB liest es wieder flüssig"},
    };
    std::int64_t id = 0;
    for (const auto& line : lines)
        s.log.push_back({++id, line[german ? 1 : 0], id >= 2 && id <= 4});
    s.updated = now;
    s.activity = german ? "Durchgang 1: liest die Quelle und schreibt ins Abbild, gerade bei 498 GB"
                        : "Pass 1: reading the source and writing the image, currently at 498 GB";
    s.pid = static_cast<std::int32_t>(::getpid());
    s.rateMBps = 0;
    return s;
}

// The rate of second i of the two minutes shown: full speed, a dip into the
// failing zone, full speed again behind it.
double rateAt(int i)
{
    const double wobble = 6 * std::sin(i / 5.0) + 3 * std::sin(i / 1.7);
    if (i >= 52 && i < 70)
        return 14 + 10 * std::sin(i * 1.3) * std::sin(i * 1.3) + wobble / 3;
    return 412 + wobble;
}

// The folder the figures show for the image and the recovered files: a
// plain name a reader can follow, not the random name of a private temporary
// folder (which also differed between the two languages). Used only when no
// such folder exists yet, and removed again.
class ExampleFolder {
public:
    ExampleFolder() : m_path(QDir::tempPath() + QStringLiteral("/Rescue"))
    {
        m_owned = !QFileInfo::exists(m_path) && QDir().mkpath(m_path);
        if (!m_owned)
            m_path = m_fallback.path();
    }
    ~ExampleFolder()
    {
        if (m_owned)
            QDir(m_path).removeRecursively();
    }
    ExampleFolder(const ExampleFolder&) = delete;
    ExampleFolder& operator=(const ExampleFolder&) = delete;

    QString path() const { return m_path; }
    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }

private:
    QTemporaryDir m_fallback;
    QString m_path;
    bool m_owned = false;
};

struct StagedRun {
    ExampleFolder example;
    Scene scene;
    std::unique_ptr<ImagingView> view;

    RescueViewModel& model() { return *view->model(); }
};

std::unique_ptr<StagedRun> stageRun(bool german)
{
    auto run = std::make_unique<StagedRun>();
    imaging_screen::RescueServices services = screenshots::sceneServices(run->scene);
    services.listDisks = [] { return std::optional(exampleDrives().toStdString()); };
    // The example target has less room than the 1 TB source: start anyway.
    services.runAlert = [](const QString&, const QString&, const QStringList& buttons) {
        for (qsizetype i = 0; i < buttons.size(); ++i)
            if (buttons[i] == QLatin1String("Start anyway") || buttons[i] == QStringLiteral("Trotzdem starten"))
                return static_cast<int>(i);
        return 0;
    };
    run->view = std::make_unique<ImagingView>(std::make_unique<RescueViewModel>(services));
    run->view->resize(1180, 1320);
    run->view->show();
    if (!QTest::qWaitFor([&] { return !run->model().loadingSources(); }, 5000))
        std::fputs("the drive list did not load\n", stderr);
    RescueViewModel& model = run->model();
    model.setSelectedID(QStringLiteral("sdb"));
    run->scene.target = run->example.filePath(QStringLiteral("sdb-20261120.img"));
    model.setTargetURL(run->scene.target);
    model.startRescue(true);
    if (!model.workDir()) {
        std::fprintf(stderr, "the staged run did not start: %s\n", qPrintable(model.errorText().value_or(QString())));
        return run;
    }
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    for (int i = 0; i < 120; ++i) {
        imaging::RescueStatus s = runningStatus(german, now - 120 + i, i);
        s.rateMBps = rateAt(i);
        run->scene.clock = run->scene.clock.addSecs(1);
        screenshots::report(model, s);
    }
    return run;
}

// A real run of the helper over the fault simulator, for the rate chart and
// the block map: healthy reads at speed, then a zone that reads slowly and
// holds unreadable spots, then healthy again. It is grabbed late in pass 1.
struct RealRun {
    Scene scene;
    std::unique_ptr<test::FaultDisk> disk;
    std::unique_ptr<ImagingView> view;

    RescueViewModel& model() { return *view->model(); }
    ~RealRun()
    {
        if (view && model().running()) {
            model().stopJob();
            (void)QTest::qWaitFor([this] { return !model().running(); }, 30000);
        }
        view.reset();
        disk.reset();
    }
};

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kDriveBytes = 1536 * kMiB;

// Backing data: a little in every MiB, so the image is not all holes.
bool writeBacking(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string mark(4096, 'h');
    for (std::uint64_t off = 0; off < kDriveBytes && out; off += kMiB) {
        out.seekp(static_cast<std::streamoff>(off));
        out.write(mark.data(), static_cast<std::streamsize>(mark.size()));
    }
    std::filesystem::resize_file(path, kDriveBytes);
    return static_cast<bool>(out);
}

std::vector<std::string> faultLines()
{
    const auto mib = [](double m) { return std::to_string(static_cast<std::uint64_t>(m * kMiB)); };
    std::vector<std::string> lines{"slow 0 " + mib(1536) + " 6", "slow " + mib(600) + " " + mib(120) + " 60"};
    for (double at : {612.0, 631.5, 655.25, 690.0, 702.75})
        lines.push_back("eio " + mib(at) + " " + std::to_string(256 * 1024));
    return lines;
}

std::unique_ptr<RealRun> realRun()
{
    if (const std::string why = test::FaultDisk::unavailableReason(); !why.empty()) {
        std::fprintf(stderr, "no real run for the figures: %s\n", why.c_str());
        return nullptr;
    }
    auto run = std::make_unique<RealRun>();
    const std::filesystem::path backing = run->scene.folder.filePath(QStringLiteral("drive.bin")).toStdString();
    if (!writeBacking(backing))
        return nullptr;
    run->disk = std::make_unique<test::FaultDisk>(backing);
    if (!run->disk->mounted()) {
        std::fprintf(stderr, "no real run for the figures: %s\n", run->disk->error().c_str());
        return nullptr;
    }
    run->disk->setFaults(faultLines());
    imaging_screen::RescueServices services = screenshots::sceneServices(run->scene);
    services.now = [] { return QDateTime::currentDateTime(); };  // the chart's time axis is the run's own
    run->view = std::make_unique<ImagingView>(std::make_unique<RescueViewModel>(services));
    run->view->resize(1180, 1320);
    run->view->show();
    RescueViewModel& model = run->model();
    model.setManualPath(QString::fromStdString(run->disk->devicePath().string()));
    run->scene.target = run->scene.folder.filePath(QStringLiteral("sdb-20261120.img"));
    model.setTargetURL(run->scene.target);
    model.startRescue(false);
    const auto lateInPassOne = [&model] {
        const auto& s = model.status();
        return !model.running() || (s && s->total > 0 && s->phase == "copy" && s->currentPos > s->total * 9 / 10);
    };
    if (!QTest::qWaitFor(lateInPassOne, 180000) || !model.status()) {
        std::fprintf(stderr, "the real run did not get far: %s\n", qPrintable(model.errorText().value_or(QString())));
        return nullptr;
    }
    const auto& s = *model.status();
    std::fprintf(stderr, "real run: state %s, phase %s, at %llu of %llu, %s\n",
                 std::string(imaging::toText(s.state)).c_str(), s.phase.c_str(),
                 static_cast<unsigned long long>(s.currentPos), static_cast<unsigned long long>(s.total),
                 s.message.c_str());
    return run;
}

QRect areaOf(QWidget* root, QWidget* child, int margin = 0)
{
    return QRect(child->mapTo(root, QPoint(0, 0)), child->size()).adjusted(-margin, -margin, margin, margin);
}

// A numbered brand-coloured disc, the callouts of chapter 5's table.
void callout(QPainter& painter, QPointF at, int number)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor brand = ui::brandColor();
    painter.setPen(QPen(QColor(20, 20, 20), 1.5));
    painter.setBrush(brand);
    painter.drawEllipse(at, 13, 13);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(10, 10, 10));
    painter.drawText(QRectF(at.x() - 13, at.y() - 13, 26, 26), Qt::AlignCenter, QString::number(number));
}

void outline(QPainter& painter, const QRect& r)
{
    QColor brand = ui::brandColor().darker(130);
    painter.setPen(QPen(brand, 2.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), 8, 8);
}

QImage mainFigure(StagedRun& run)
{
    ImagingView* view = run.view.get();
    QImage image = grabAt(view);
    QPainter painter(&image);
    auto* status = view->findChild<imaging_screen::StatusColumn*>();
    QWidget* areas[] = {
        view->findChild<imaging_screen::SourceSection*>(),
        view->findChild<imaging_screen::TargetSection*>(),
        view->findChild<imaging_screen::OptionsSection*>(),
        view->findChild<imaging_screen::ActionFooter*>(),
        status ? status->progressCard() : nullptr,
        status ? status->rateChart()->parentWidget() : nullptr,
        status ? status->blockMap()->parentWidget() : nullptr,
        status ? status->log()->parentWidget() : nullptr,
    };
    for (int i = 0; i < 8; ++i) {
        if (!areas[i])
            continue;
        const QRect r = areaOf(view, areas[i]);
        callout(painter, QPointF(r.right() - 18, r.top() + 18), i + 1);
    }
    return image;
}

QImage sourceFigure(StagedRun& run)
{
    auto* source = run.view->findChild<imaging_screen::SourceSection*>();
    if (!source)
        return {};
    run.model().setSelectedID(QStringLiteral("sdb"));
    QImage image = grabAt(source);
    QPainter painter(&image);
    // The four controls: the drive rows, Refresh, Unmount, the name by hand.
    QRect rows;
    for (QWidget* row : source->rows())
        rows = rows.united(areaOf(source, row, 3));
    const QRect controls[] = {rows, areaOf(source, source->refreshButton(), 3),
                              areaOf(source, source->unmountButton(), 3), areaOf(source, source->manualPathField(), 3)};
    for (int i = 0; i < 4; ++i) {
        const QRect& r = controls[i];
        if (r.isEmpty())
            continue;
        outline(painter, r);
        // Beside a small control, inside the corner of a wide one.
        const bool roomBeside = r.right() + 34 < source->width() && r.width() < source->width() / 2;
        const bool roomLeft = r.left() > 40 && r.width() < source->width() / 2;
        const QPointF at = roomBeside ? QPointF(r.right() + 18, r.center().y())
                           : roomLeft ? QPointF(r.left() - 18, r.center().y())
                                      : QPointF(r.right() - 20, r.top() + 18);
        callout(painter, at, i + 1);
    }
    return image;
}

QImage cardFigure(QWidget* inside)
{
    if (!inside)
        return {};
    QWidget* card = inside->parentWidget();
    return grabAt(card);
}

// The recovery screen's Find files page after a finished carve of a sample
// card image.
QImage recoverFigure()
{
    ExampleFolder work;
    const QString card = work.filePath(QStringLiteral("camera-card.img"));
    if (!screenshots::makeCarveImage(card.toStdString()) || !QDir(work.path()).mkpath(QStringLiteral("rescued")))
        return {};
    recovery_screen::RecoveryView view(ui::brandColor());
    recovery_screen::RecoveryViewModel* vm = view.vm();
    view.resize(1180, 900);
    view.show();
    vm->setDestination(work.filePath(QStringLiteral("rescued")));
    vm->setSource(card);
    vm->startCarving();
    if (!QTest::qWaitFor([vm] { return !vm->carving(); }, 60000))
        std::fputs("the sample carve did not end\n", stderr);
    return grabAt(&view);
}

// The area of `first` to `last` (children of `page`, in any depth) in the
// page's coordinates, the full width of the page's column.
QRect spanOf(QWidget* page, QWidget* first, QWidget* last)
{
    const QRect a(first->mapTo(page, QPoint(0, 0)), first->size());
    const QRect b(last->mapTo(page, QPoint(0, 0)), last->size());
    const QRect both = a.united(b);
    return {0, both.top(), page->width(), both.height()};
}

// The drive test as its chapter describes it: the health page's ring with
// the key tiles above the benchmark page after a real run of a test file
// with the four-profile test, its speed curve down to its profile table.
// Both pages are grabbed once the run has ended, each shown and laid out.
QImage testFigure()
{
    screenshots::TestScene scene;
    if (!scene.readReport()) {
        std::fputs("test figure: the example report could not be read\n", stderr);
        return {};
    }
    test_screen::TestViewModel* vm = scene.vm.get();
    // Large enough that each sequential phase lasts some seconds on a fast
    // SSD, so the curve has several points.
    if (!scene.startFileRun(8192, true))
        return {};
    if (!QTest::qWaitFor([vm] { return !vm->running(); }, 600000)) {
        std::fputs("test figure: the benchmark did not end within 10 minutes\n", stderr);
        return {};
    }
    test_screen::BenchPage* bench = scene.view->benchPage();
    if (!bench->profileCard() || !vm->status() || vm->status()->points.size() < 4) {
        std::fprintf(stderr, "test figure: the benchmark ended (%s%s%s) with %zu curve points and %s profile table\n",
                     vm->status() ? vm->status()->state.c_str() : "no status",
                     vm->status() && !vm->status()->message.empty() ? ": " : "",
                     vm->status() ? vm->status()->message.c_str() : "", vm->status() ? vm->status()->points.size() : 0,
                     bench->profileCard() ? "a" : "no");
        return {};
    }
    scene.view->setPage(0);
    test_screen::HealthPage* health = scene.view->healthPage();
    QWidget* ringCard = health->ring() ? health->ring()->parentWidget() : nullptr;
    if (!ringCard || !health->tiles()) {
        std::fputs("test figure: the report shows no ring or tiles\n", stderr);
        return {};
    }
    QTest::qWait(200);
    const QImage top = grabAt(health, spanOf(health, ringCard, health->tiles()));
    scene.view->setPage(1);
    QTest::qWait(200);
    const QImage bottom = grabAt(bench, spanOf(bench, bench->curveCard(), bench->profileCard()));
    const QSize logical(std::max(top.width(), bottom.width()) / kRatio,
                        (top.height() + bottom.height()) / kRatio + kFigureGap);
    QImage figure(logical * kRatio, QImage::Format_ARGB32);
    figure.setDevicePixelRatio(kRatio);
    figure.fill(health->palette().color(QPalette::Window));
    QPainter painter(&figure);
    painter.drawImage(QPoint(0, 0), top);
    painter.drawImage(QPointF(0, top.height() / kRatio + kFigureGap), bottom);
    return figure;
}

}  // namespace

QStringList screenFigureIds()
{
    return {QStringLiteral("main"),     QStringLiteral("source"), QStringLiteral("rate"),
            QStringLiteral("blockmap"), QStringLiteral("test"),   QStringLiteral("recover")};
}

QImage grabScreenFigure(const QString& id)
{
    const bool german = ui::isGerman();
    if (id == QLatin1String("test"))
        return testFigure();
    if (id == QLatin1String("recover"))
        return recoverFigure();
    if (id == QLatin1String("rate") || id == QLatin1String("blockmap")) {
        // One real run per language gives both figures.
        static std::map<QString, QImage> grabbed;
        const QString key = id + (german ? QStringLiteral("_de") : QStringLiteral("_en"));
        if (const auto it = grabbed.find(key); it != grabbed.end())
            return it->second;
        if (auto run = realRun()) {
            auto* status = run->view->findChild<imaging_screen::StatusColumn*>();
            const QString lang = german ? QStringLiteral("_de") : QStringLiteral("_en");
            grabbed[QStringLiteral("rate") + lang] = cardFigure(status->rateChart());
            grabbed[QStringLiteral("blockmap") + lang] = cardFigure(status->blockMap());
            return grabbed[key];
        }
        std::fputs("falling back to the staged run\n", stderr);
    }
    auto run = stageRun(german);
    auto* status = run->view->findChild<imaging_screen::StatusColumn*>();
    if (id == QLatin1String("main"))
        return mainFigure(*run);
    if (id == QLatin1String("source"))
        return sourceFigure(*run);
    if (id == QLatin1String("rate") && status)
        return cardFigure(status->rateChart());
    if (id == QLatin1String("blockmap") && status)
        return cardFigure(status->blockMap());
    return {};
}

}  // namespace halvora::manual_figures
