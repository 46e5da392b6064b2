/*
 * Checks for FUSE, writes the pattern bytes to a backing file and mounts the failing drive over
 * it. m_data keeps the same bytes for tests to compare with.
 */
#include "support/FaultDiskFixture.h"

#include "support/PatternBytes.h"

namespace halvora::test {

void FaultDiskFixture::mountFaultDisk(std::size_t size)
{
    std::string why = FaultDisk::unavailableReason();
    if (!why.empty())
        GTEST_SKIP() << "FUSE fault injection unavailable: " << why;
    m_data = patternBytes(size);
    writeFile(m_dir / "backing.img", m_data);
    m_disk = std::make_unique<FaultDisk>(m_dir / "backing.img");
    ASSERT_TRUE(m_disk->mounted()) << m_disk->error();
}

}  // namespace halvora::test
