#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace halvora::screenshots {

// How long one staged run may take: a real helper run, a carve, a fixture
// script or a benchmark of a test file, on a machine that parallel builds
// load many times over. A wait ends as soon as its stage is done, so the
// limit costs nothing on an idle machine.
inline constexpr std::chrono::minutes kStageLimit{15};

// Waits until `done` holds, at most `limit`. Otherwise says on standard
// error which picture waited for what, and gives false.
bool waitForStage(const QString& picture, const QString& what, const std::function<bool()>& done,
                  std::chrono::milliseconds limit = kStageLimit);

// Says on standard error why `picture` failed, notes it for the summary and
// gives false.
bool pictureFailed(const QString& picture, const QString& why);

// The pictures that failed so far, in order, each once.
const QStringList& failedPictures();

}  // namespace halvora::screenshots
