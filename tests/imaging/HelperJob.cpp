/*
 * Builds the small imaging jobs the tests run and passes their data through disk: the job and a
 * patterned source go out as files, the helper's status comes back in. The status path ties these
 * together, since the job file is placed in its folder and the status is read from it.
 */
#include "HelperJob.h"

#include "support/PatternBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace halvora::test {

imaging::RescueJob helperJob(const std::filesystem::path& dir, const std::string& sourcePath)
{
    imaging::RescueJob job;
    job.sourcePath = sourcePath;
    job.imagePath = (dir / "out.img").string();
    job.mapPath = job.imagePath + ".mapfile";
    job.statusPath = (dir / "status.json").string();
    job.controlPath = (dir / "control").string();
    job.uid = ::getuid();
    job.gid = ::getgid();
    job.chunkBytes = 65536;
    job.retries = 1;
    job.sparse = true;
    job.readTimeoutSec = 5;
    return job;
}

std::filesystem::path writeJobFile(const imaging::RescueJob& job)
{
    auto path = std::filesystem::path(job.statusPath).parent_path() / "job.json";
    auto text = imaging::encode(job);
    EXPECT_TRUE(text.has_value());
    // A job that fails to encode marks the test as failed, but an empty file is still written.
    writeFile(path, text.value_or(""));
    return path;
}

void writePatternFile(const std::filesystem::path& path, std::uint64_t size)
{
    writeFile(path, patternBytes(size));
}

std::optional<imaging::RescueStatus> readStatus(const imaging::RescueJob& job)
{
    std::string bytes = readFile(job.statusPath);
    if (bytes.empty())
        return std::nullopt;
    return imaging::decodeRescueStatus(bytes);
}

}  // namespace halvora::test
