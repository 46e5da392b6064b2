/*
 * Turns the kernel's mountinfo text into mount entries. Each line is split at blanks first and its
 * escapes are undone afterwards, field by field, so a mount point with an escaped blank stays one
 * field.
 */
#include "platform/MountTable.h"

#include <fstream>
#include <sstream>

namespace halvora::platform {

namespace {

std::string unescaped(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        bool octal = s[i] == '\\' && i + 3 < s.size();
        // The first digit stops at 3 because \377 is 255, the largest byte. For \040 the sum is 0
        // * 64 + 4 * 8 + 0 = 32, a blank.
        if (octal && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' && s[i + 2] <= '7' && s[i + 3] >= '0' &&
            s[i + 3] <= '7') {
            out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string f;
    while (in >> f)
        out.push_back(f);
    return out;
}

}  // namespace

std::vector<MountEntry> parseMountInfo(std::string_view text)
{
    std::vector<MountEntry> out;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        auto f = fields(line);
        std::size_t dash = 0;
        // Six fixed fields come first, then a varying number of optional ones, so the type and
        // source can only be found from the "-".
        for (std::size_t i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        if (dash == 0 || dash + 2 >= f.size())
            continue;
        out.push_back({unescaped(f[4]), unescaped(f[dash + 2]), unescaped(f[dash + 1]), f[5]});
    }
    return out;
}

std::vector<MountEntry> currentMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream ss;
    ss << in.rdbuf();
    return parseMountInfo(ss.str());
}

}  // namespace halvora::platform
