#include "Command.h"

namespace halvora::tools {

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"carve", "carve IMAGE DEST [--grid 512] [--min 4096] [--kinds jpg,png,...] [--german]", runCarve},
        {"partitions", "partitions IMAGE [--search 4096|1048576] [--german]", runPartitions},
    };
    return table;
}

}  // namespace halvora::tools
