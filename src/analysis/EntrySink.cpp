#include "analysis/EntrySink.h"

#include <utility>

namespace halvora::analysis {

bool EntrySink::add(RecoverableFile file)
{
    if (full())
        return false;
    file.id = static_cast<std::int64_t>(entries.size());
    m_bytes += file.name.size() + file.path.size() + file.note.size() + file.modified.size() +
               file.runs.size() * sizeof(Run) + (file.resident ? file.resident->size() : 0);
    entries.push_back(std::move(file));
    return true;
}

}  // namespace halvora::analysis
