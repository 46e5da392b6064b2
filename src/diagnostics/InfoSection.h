#pragma once

#include "diagnostics/InfoRow.h"

#include <string>
#include <vector>

namespace halvora::diagnostics {

// One titled card of the drive report; rows stay in the order they were added.
struct InfoSection {
    std::string id;  // fresh random UUID for every section made
    std::string title;
    std::vector<InfoRow> rows;

    static InfoSection make(std::string title, std::vector<InfoRow> rows = {});
};

}  // namespace halvora::diagnostics
