#pragma once

#include "analysis/RecoverableFile.h"
#include "analysis/RecoveredNames.h"
#include "analysis/RecoveryFailure.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::analysis {

class JobControl;
class RawFile;

// Writes listed files out of an image below a destination folder.
class RecoveredFileWriter {
public:
    // The longest file name the usual Linux file systems take, in bytes.
    static constexpr std::size_t kMaxNameBytes = 255;

    struct Result {
        std::optional<std::filesystem::path> location;  // none when nothing was written
        RecoveryFailure failure;                        // why, unless it was a cancel
    };

    // The file's folder path is made below `destination`, one sanitised
    // component at a time, never leaving it and never following a link. The
    // file is created new: a taken name gets " (n)" before its extension,
    // the next number `names` has not given out in that folder. At most
    // `size` bytes are written; holes stay holes, bytes that a failing read
    // leaves out become zeros, and the file ends where a run leaves the
    // image. A cancel or a write failure removes the partial file; folders
    // stay. One `names` serves every file of a run.
    static Result recover(RawFile& image, const RecoverableFile& file, const std::filesystem::path& destination,
                          const JobControl& control, RecoveredNames& names);

    // recover() of one file on its own: where the file went, or none.
    static std::optional<std::filesystem::path> recoverFile(RawFile& image, const RecoverableFile& file,
                                                            const std::filesystem::path& destination,
                                                            const JobControl& control);

    // The bytes recoverFile writes for `file` from an image of `imageSize`
    // bytes, holes included: its size, or less where its runs or resident
    // data end first or a run leaves the image. Less than its size means
    // the file is written incomplete, which its recovery must count.
    static std::int64_t writtenLength(const RecoverableFile& file, std::int64_t imageSize);

    // A name from an image as one safe component of at most kMaxNameBytes
    // bytes: sanitised, control characters replaced, cut on a UTF-8 boundary
    // with its extension kept.
    static std::string componentName(std::string_view name);
    // The n-th candidate for a taken name (n from 2): "report (2).txt",
    // "archive.tar (2).gz", ".profile (2)", kept within kMaxNameBytes.
    static std::string candidateName(const std::string& base, int n);
};

// recoverFile of one file on its own, for callers outside a recovery run.
inline std::optional<std::filesystem::path> recoverFile(RawFile& image, const RecoverableFile& file,
                                                        const std::filesystem::path& destination,
                                                        const JobControl& control)
{
    return RecoveredFileWriter::recoverFile(image, file, destination, control);
}

}  // namespace halvora::analysis
