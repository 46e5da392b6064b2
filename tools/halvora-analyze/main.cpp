// halvora-analyze: a thin driver over the analysis engines for tests and
// benchmarks. Output is JSON, one object per line.
#include "Command.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    using halvora::tools::commands;
    if (argc >= 2) {
        for (const auto& command : commands())
            if (std::strcmp(argv[1], command.name) == 0)
                return command.run(halvora::tools::Arguments::parse(argc, argv, 2));
    }
    std::cerr << "usage:\n";
    for (const auto& command : commands())
        std::cerr << "  halvora-analyze " << command.usage << "\n";
    return 2;
}
