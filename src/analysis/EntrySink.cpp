#include "analysis/EntrySink.h"

#include <utility>

namespace halvora::analysis {

bool EntrySink::add(RecoverableFile file)
{
    if (full())
        return false;
    file.id = static_cast<std::int64_t>(entries.size());
    entries.push_back(std::move(file));
    return true;
}

}  // namespace halvora::analysis
