/*
 * Checks that ControlFile::write keeps a stop already in the file, replaces other words, creates a
 * missing file and leaves no ".tmp" file beside it.
 */
#include "helper/ControlFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace halvora::helper {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(ControlFile, TheEnginesOwnWordsNeverReplaceAStop)
{
    struct Row {
        const char* name;
        std::optional<std::string> before;  // none: no file
        const char* written;
        std::string after;
    };
    // A stop counts with or without a line feed, and the file must then stay byte for byte:
    // "stop\n" is expected back, not "stop".
    const Row rows[] = {
        {"stop stays", "stop", "autopause", "stop"},
        {"stop with a line feed stays", "stop\n", "run", "stop\n"},
        {"resume is replaced", "resume", "autopause", "autopause"},
        {"pause is replaced", "pause", "run", "run"},
        {"missing file is created", std::nullopt, "autopause", "autopause"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        auto path = dir / "control";
        // The row without a value writes nothing here, so write() has to create the file.
        if (row.before)
            writeFile(path, *row.before);
        ControlFile control(path.string(), {::getuid(), ::getgid()});
        control.write(row.written);
        EXPECT_EQ(readFile(path), row.after) << row.name;
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp")) << row.name;
    }
}

}  // namespace
}  // namespace halvora::helper
