#pragma once

#include "platform/BlockDevice.h"
#include "platform/UncachedFile.h"
#include "platform/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace halvora::diagnostics {

// The benchmark's one way to a drive or test file: positioned, uncached
// transfers that any thread may issue at once. Reads may block for ever on
// a hung drive; whoever transfers holds a shared reference, so the target
// outlives an engine that gave up waiting. Tests pass their own.
class BenchIo : public platform::SourceHandle {
public:
    // The bytes written, or -1 with the error number in `err`.
    virtual std::int64_t write(const void* src, std::size_t length, std::uint64_t offset, int& err) = 0;
    // Everything written reaches the medium; false when the system failed.
    virtual bool flush() = 0;
    // False when the file system refused direct transfers and the cache is
    // dropped around each one instead.
    virtual bool direct() const = 0;
    virtual std::optional<platform::UncachedShape> shape() const = 0;
};

// An opened target, or the error number of the failed open.
struct BenchTarget {
    std::shared_ptr<BenchIo> io;
    int error = 0;
};

// The target on a descriptor of this machine.
std::shared_ptr<BenchIo> uncachedBenchIo(platform::UniqueFd fd);

}  // namespace halvora::diagnostics
