/*
 * Provides self-removing temporary folders and whole-file binary reads and writes for tests.
 */
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace halvora::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "halvora-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the string then holds the real folder name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so a late write error, such as a full disk, shows in the check
    // below.
    out.close();
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace halvora::test
