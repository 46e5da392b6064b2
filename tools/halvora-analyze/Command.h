#pragma once

#include "analysis/FileListing.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace halvora::tools {

// The arguments of one command: positional ones in order, and "--name value"
// options. A flag given without a value maps to "".
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;

    static Arguments parse(int argc, char** argv, int first);
    std::optional<std::string> option(const std::string& name) const;
    // The option as an integer; `fallback` when absent, none when malformed.
    std::optional<long long> integer(const std::string& name, long long fallback) const;
};

// One subcommand of halvora-analyze. `run` prints JSON lines to standard
// output and gives the process exit status.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(const Arguments& args);
};

// The table of all commands, one source file each.
const std::vector<Command>& commands();

int runCarve(const Arguments& args);
int runPartitions(const Arguments& args);
int runList(const Arguments& args);
int runRecover(const Arguments& args);
int runMount(const Arguments& args);
int runUnmount(const Arguments& args);

// The listing that list and recover share: IMAGE [--offset BYTES]
// [--deleted-only]. None after printing why; `status` is the exit status then.
std::optional<analysis::FileListing> listForCommand(const Arguments& args, const char* usage, int& status);

}  // namespace halvora::tools
