#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvora::diagnostics {

// The job of one benchmark run: written once by the drive test screen as
// "job.json", read once by the "--bench" helper; an in-process run gets the
// same value directly.
struct BenchJob {
    // "raw": read test on a drive (or a regular file standing in for one).
    // Any other word: write-and-read test with a test file in `path`.
    std::string mode;
    std::string path;
    std::int64_t sizeMiB = 0;    // raw: MiB per measuring point; file: test-file size
    std::int64_t positions = 0;  // raw: measuring points across the drive
    std::int64_t seconds = 0;    // duration of each profile sub-test
    bool randomTests = false;    // run the four-profile test afterwards
    std::string statusPath;
    std::string controlPath;
    bool german = false;

    bool isRaw() const { return mode == "raw"; }
    bool operator==(const BenchJob&) const = default;
};

// Compact JSON with the keys in their table order.
std::string encodeBenchJob(const BenchJob& job);
// None when the text is not a JSON object, a key is missing or a value has
// the wrong type. Unknown keys are ignored.
std::optional<BenchJob> decodeBenchJob(std::string_view bytes);

}  // namespace halvora::diagnostics
