#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace halvora::recovery_screen {

// How saving one partition as an image file of its own went.
struct ExportOutcome {
    bool saved = false;
    // Bytes of the partition that lie past the end of the image and so are
    // not in the file (a table describing a larger drive than was imaged).
    std::int64_t missing = 0;
};

// Copies `size` bytes at `offset` of the image into `output`, in 4 MiB
// pieces, stopping at the image's end. The copy goes to a hidden temporary
// name beside `output` and takes the final name (replacing an older file)
// only once every byte is written and flushed, so a failure never leaves a
// truncated file under that name. A read that comes back short inside the
// image is a failure: its bytes are unknown, not zeros. `progress` gets the
// bytes copied and the bytes to copy after each piece, on the calling thread.
ExportOutcome exportPartitionFile(const std::string& imagePath, const std::filesystem::path& output,
                                  std::int64_t offset, std::int64_t size,
                                  const std::function<void(std::int64_t done, std::int64_t total)>& progress);

}  // namespace halvora::recovery_screen
