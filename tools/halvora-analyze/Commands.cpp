/*
 * Holds the table that ties each subcommand name to its usage text and handler; main looks up
 * argv[1] in it and prints the usage texts when nothing matches.
 */
#include "Command.h"

namespace halvora::tools {

const std::vector<Command>& commands()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<Command> table = {
        {"carve", "carve IMAGE DEST [--grid 512] [--min 4096] [--kinds jpg,png,...] [--german] [--cost]", runCarve},
        {"partitions", "partitions IMAGE [--search 4096|1048576] [--german]", runPartitions},
        {"list", "list IMAGE [--offset BYTES] [--deleted-only] [--summary] [--german]", runList},
        {"recover", "recover IMAGE DEST [--offset BYTES] (--ids 3,17,... | --all | --deleted) [--deleted-only]",
         runRecover},
        {"mount", "mount IMAGE [--german]", runMount},
        {"unmount", "unmount DEVICE [--german]", runUnmount},
    };
    return table;
}

}  // namespace halvora::tools
