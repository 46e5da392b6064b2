#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace halvora::imaging {

// Summary of an existing mapfile, offered to the user for resuming.
struct ImageState {
    std::uint64_t total = 0;
    std::uint64_t finished = 0;
    std::uint64_t bad = 0;
    std::string source;
    std::optional<std::chrono::system_clock::time_point> saved;

    bool operator==(const ImageState&) const = default;
};

struct ResumableImage {
    std::string imagePath;
    ImageState state;
};

std::optional<ImageState> readImageState(const std::string& mapPath);
// The newest unfinished run ("*.img.mapfile" with its image present) in a
// folder, optionally only one for a source of `size` bytes.
std::optional<ResumableImage> findResumableImage(const std::string& folder,
                                                 std::optional<std::uint64_t> size = std::nullopt);

}  // namespace halvora::imaging
