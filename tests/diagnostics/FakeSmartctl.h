#pragma once

#include "support/TempDir.h"

#include <map>
#include <string>
#include <vector>

namespace halvora::diagnostics {

// A stand-in smartctl in a temporary folder that answers by the device type
// it is asked for: the text given for "-d <type>" ("none" without -d), and
// nothing for a type without answer. Every call's arguments go to a log.
class FakeSmartctl {
public:
    explicit FakeSmartctl(const std::map<std::string, std::string>& answers);

    std::string path() const { return (m_dir / "smartctl").string(); }
    // One line per call: the arguments joined by blanks.
    std::vector<std::string> calls() const;

private:
    test::TempDir m_dir;
};

}  // namespace halvora::diagnostics
