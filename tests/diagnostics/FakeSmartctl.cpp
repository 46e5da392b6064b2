/*
 * Builds a small shell script that plays smartctl, with one answer file per device type beside it.
 * Each run of the script adds its arguments to a log in the same folder, and calls reads that log
 * back as lines.
 */
#include "diagnostics/FakeSmartctl.h"

#include <sys/stat.h>

#include <sstream>

namespace halvora::diagnostics {

FakeSmartctl::FakeSmartctl(const std::map<std::string, std::string>& answers)
{
    for (const auto& [type, text] : answers)
        test::writeFile(m_dir / ("answer-" + type + ".json"), text);
    const std::string dir = m_dir.path().string();
    // The script ends with status 2 whether or not it printed an answer, so its user has to judge
    // by the output. A later -d replaces an earlier one.
    test::writeFile(m_dir / "smartctl",
                    "#!/bin/sh\n"
                    "echo \"$*\" >> '" +
                        dir +
                        "/calls'\n"
                        "type=none\n"
                        "while [ $# -gt 0 ]; do\n"
                        "  if [ \"$1\" = -d ]; then type=$2; shift; fi\n"
                        "  shift\n"
                        "done\n"
                        "f='" +
                        dir +
                        "/answer-'$type.json\n"
                        "[ -f \"$f\" ] && cat \"$f\"\n"
                        "exit 2\n");
    ::chmod((m_dir / "smartctl").c_str(), 0755);
}

std::vector<std::string> FakeSmartctl::calls() const
{
    std::vector<std::string> lines;
    std::istringstream in(test::readFile(m_dir / "calls"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace halvora::diagnostics
