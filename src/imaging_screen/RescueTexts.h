#pragma once

#include "imaging/ImageState.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace halvora::imaging_screen {

// The imaging screen's longer messages, in the language `german` says.

// A byte count in the file style (capped at 2^63 - 1 bytes).
QString bytesText(std::uint64_t bytes, bool german);
// "12.3": the finished share in percent with one decimal.
QString percentText(std::uint64_t finished, std::uint64_t total);
// When the mapfile was last saved, in the locale's short date and time.
QString savedText(const imaging::ImageState& state);

// Why a run may not resume on this source: the first run read a partition
// and now the whole drive is chosen (or the other way round), or another
// drive altogether.
QString sourceMismatchHint(const QString& oldSource, const QString& newSource, bool german);
// What the mapfile at the target tells about the earlier run.
QString previousRunSummary(const imaging::ImageState& state, const QString& source, bool german);
// The save panel's message when its folder holds an unfinished run.
QString resumableFolderMessage(const QString& percent, bool german);
// The alert's explanation when older helpers still work on the image.
QString oldHelpersInfo(const QStringList& pids, bool german);
// The alert's explanation for a target without sparse files.
QString noSparseFilesInfo(bool german);

}  // namespace halvora::imaging_screen
