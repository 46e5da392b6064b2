/*
 * Waits for stages and keeps one process-wide list of failed pictures, which a wait that runs out
 * of time adds to.
 */
#include "Stage.h"

#include <QStringList>
#include <QTest>

#include <cstdio>

namespace halvora::screenshots {

namespace {

QStringList& failures()
{
    static QStringList list;
    return list;
}

}  // namespace

bool pictureFailed(const QString& picture, const QString& why)
{
    std::fprintf(stderr, "halvora_screenshots: %s: %s\n", qPrintable(picture), qPrintable(why));
    // Each reason is printed, but a picture that fails twice is listed once.
    if (!failures().contains(picture))
        failures() << picture;
    return false;
}

bool waitForStage(const QString& picture, const QString& what, const std::function<bool()>& done,
                  std::chrono::milliseconds limit)
{
    // qWaitFor keeps processing events between checks, so queued results can still arrive.
    if (QTest::qWaitFor(done, static_cast<int>(limit.count())))
        return true;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    return pictureFailed(picture, what + QStringLiteral(" did not happen within %1 s").arg(seconds));
}

const QStringList& failedPictures()
{
    return failures();
}

}  // namespace halvora::screenshots
