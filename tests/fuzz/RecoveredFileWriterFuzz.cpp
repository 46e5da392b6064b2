// Fuzzes the recovered-file writer: a listed file of any shape (runs, size,
// folder path, name, resident data) written out of a small image, twice and
// once below a folder of its own name, with one run's names. Input:
//   u8 run count (mod 17), then per run: u8 flags (1 sparse, 2 near the end
//   of the offset range, 4 length in MiB), u40 offset, u40 length;
//   u48 size; u8 path length, path; u8 name length, name;
//   u8 resident length (0: none), resident bytes; the rest is the image.
#include "FuzzImage.h"
#include "analysis/JobControl.h"
#include "analysis/RecoveredFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;
using halvora::analysis::RecoverableFile;

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    std::uint64_t number(int bytes)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(pos < size ? data[pos++] : 0) << (8 * i);
        return v;
    }
    std::string text(std::size_t n)
    {
        std::string s;
        for (; n > 0 && pos < size; --n)
            s += char(data[pos++]);
        return s;
    }
};

const fs::path& root()
{
    return halvora::fuzz::scratchFolder("writer-fuzz");
}

// The most bytes the file may hold on disk: the image bytes its data runs
// name, its resident data, and a block of rounding per run.
std::int64_t diskBound(const RecoverableFile& f, std::int64_t imageSize)
{
    std::int64_t bound = 64 * 1024;
    if (f.resident)
        bound += std::int64_t(f.resident->size());
    for (const auto& r : f.runs) {
        bound += 8192;
        if (!r.sparse && r.off >= 0 && r.off < imageSize)
            bound += std::min(r.len, imageSize - r.off);
    }
    return bound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static halvora::fuzz::FuzzImage image;
    Reader in{data, size};
    RecoverableFile f;
    for (int n = int(in.number(1) % 17); n > 0; --n) {
        std::uint64_t flags = in.number(1);
        auto off = static_cast<std::int64_t>(in.number(5));
        auto len = static_cast<std::int64_t>(in.number(5));
        if (flags & 2)
            off |= 0x7FFFFF0000000000LL;
        if (flags & 4)
            len <<= 20;
        f.runs.push_back({off, len, (flags & 1) != 0});
    }
    f.size = static_cast<std::int64_t>(in.number(6));
    f.path = in.text(in.number(1) % 65);
    f.name = in.text(in.number(1) % 65);
    if (std::size_t n = in.number(1))
        f.resident = std::vector<std::uint8_t>(data + std::min(in.pos, size), data + std::min(in.pos + n, size)),
        in.pos += n;
    std::size_t at = std::min(in.pos, size);
    auto file = halvora::analysis::RawFile::open(image.write(data + at, size - at, size - at));
    if (!file)
        std::abort();

    const fs::path dest = root() / "out";
    halvora::analysis::JobControl control;
    // The entry, the same entry again and an entry below a folder of its
    // name, through one run's names: each lands inside, and no two share a
    // place.
    RecoverableFile below = f;
    below.path = f.path + "/" + f.name;
    halvora::analysis::RecoveredNames names;
    std::vector<fs::path> written;
    for (const RecoverableFile* entry : {&f, &f, &below}) {
        auto where = halvora::analysis::RecoveredFileWriter::recover(*file, *entry, dest, control, names).location;
        if (!where)
            continue;
        auto rel = where->lexically_relative(dest);
        if (rel.empty() || *rel.begin() == "..")
            std::abort();
        struct stat st {};
        if (::lstat(where->c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            std::abort();
        if (st.st_size > std::max<std::int64_t>(entry->size, 0) ||
            std::int64_t(st.st_blocks) * 512 > diskBound(*entry, file->size()))
            std::abort();
        for (const fs::path& earlier : written)
            if (earlier.lexically_normal() == where->lexically_normal())
                std::abort();
        written.push_back(*where);
    }
    for (const auto& e : fs::directory_iterator(root()))
        if (e.path().filename() != "out")
            std::abort();
    fs::remove_all(dest);
    return 0;
}
