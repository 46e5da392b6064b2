#include "ui/ByteCountFormat.h"

#include "imaging/ByteCount.h"

namespace halvora::ui {

// The engine writes byte counts into its status texts too; both sides share
// the one formatter so the screens and the helper never disagree.
QString formatByteCount(std::uint64_t bytes, bool german)
{
    return QString::fromStdString(imaging::formatByteCount(bytes, german));
}

}  // namespace halvora::ui
