/*
 * Connects platform::UncachedFile to the BenchIo interface by plain forwarding, with the adapter
 * class reachable through uncachedBenchIo alone.
 */
#include "diagnostics/BenchIo.h"

namespace halvora::diagnostics {

namespace {

class UncachedBenchIo final : public BenchIo {
public:
    // Takes over the descriptor, so the caller's UniqueFd no longer owns it.
    explicit UncachedBenchIo(platform::UniqueFd fd) : m_file(std::move(fd)) {}

    std::int64_t read(void* dst, std::size_t length, std::uint64_t offset, int& err) override
    {
        return m_file.read(dst, length, offset, err);
    }
    std::int64_t write(const void* src, std::size_t length, std::uint64_t offset, int& err) override
    {
        return m_file.write(src, length, offset, err);
    }
    bool flush() override { return m_file.flush(); }
    bool direct() const override { return m_file.direct(); }
    std::optional<platform::UncachedShape> shape() const override { return m_file.shape(); }

private:
    platform::UncachedFile m_file;
};

}  // namespace

// Shared ownership lets a worker still blocked in a transfer keep the target after the engine has
// let go.
std::shared_ptr<BenchIo> uncachedBenchIo(platform::UniqueFd fd)
{
    return std::make_shared<UncachedBenchIo>(std::move(fd));
}

}  // namespace halvora::diagnostics
