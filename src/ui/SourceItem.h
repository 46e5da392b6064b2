#pragma once

#include <QString>

#include <cstdint>

namespace halvora::ui {

// One row of the drive list: a whole drive or one of its partitions.
struct SourceItem {
    QString id;       // kernel name: "sda", "nvme0n1", "nvme0n1p2"
    QString wholeID;  // the whole drive's id; equal to `id` on a drive row
    QString title;    // first line of the row
    QString detail;   // second line of the row
    std::uint64_t size = 0;
    bool isWhole = false;
    bool mounted = false;  // partition: has a mount point; drive: it or one of its partitions has

    bool operator==(const SourceItem&) const = default;
};

}  // namespace halvora::ui
