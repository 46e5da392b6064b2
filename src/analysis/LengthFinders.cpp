#include "analysis/LengthFinders.h"

#include "platform/CheckedMath.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace halvora::analysis {

using platform::checkedAdd;
using platform::checkedMul;

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

bool isLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isPrintable(std::uint8_t c)
{
    return c >= 0x20 && c <= 0x7E;
}

bool isDigit(std::uint8_t c)
{
    return c >= '0' && c <= '9';
}

// A position that passes the largest offset is as good as "past the image":
// every caller compares it with the image size next.
std::int64_t addOrMax(std::int64_t a, std::int64_t b)
{
    return checkedAdd(a, b).value_or(std::numeric_limits<std::int64_t>::max());
}

// True when a file of `length` bytes from `start` lies wholly in the image.
bool fitsImage(const RawFile& image, std::int64_t start, std::int64_t length)
{
    return start >= 0 && length >= 0 && start <= image.size() && length <= image.size() - start;
}

// First position in [from, end) whose byte is not `value`, or where the
// bytes stop; the views grow, so a short run costs little and a long one few calls.
std::int64_t skipRepeats(RawFile& image, std::int64_t from, std::int64_t end, std::uint8_t value)
{
    std::int64_t step = 256;
    while (from < end) {
        ByteView b = image.view(from, std::min(step, end - from));
        if (b.empty())
            return from;
        for (std::size_t i = 0; i < b.size(); ++i)
            if (b[i] != value)
                return from + static_cast<std::int64_t>(i);
        from += static_cast<std::int64_t>(b.size());
        step = std::min(step * 2, kMiB);
    }
    return end;
}

// Where the entropy-coded data from `g` ends: the next 0xFF followed by
// neither 0x00, 0xFF nor a restart marker.
struct ScanStop {
    enum class Kind { Marker, ImageEnd, Limit } kind;
    std::int64_t at;
};

ScanStop nextJpegMarker(RawFile& image, std::int64_t g, std::int64_t stopAt)
{
    std::int64_t step = 512;
    for (;;) {
        if (g >= image.size())
            return {ScanStop::Kind::ImageEnd, g};
        if (g >= stopAt)
            return {ScanStop::Kind::Limit, g};
        ByteView b = image.view(g, std::min(step, image.size() - g));
        if (b.size() < 2)
            return {ScanStop::Kind::ImageEnd, g};
        const std::uint8_t* p = b.data();
        const std::uint8_t* last = p + b.size() - 1;
        while (p < last) {
            p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(last - p)));
            if (p == nullptr)
                break;
            std::uint8_t next = p[1];
            if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                return {ScanStop::Kind::Marker, g + (p - b.data())};
            ++p;
        }
        // The last byte may start a marker with the first of the next view.
        g += static_cast<std::int64_t>(b.size()) - 1;
        step = std::min(step * 2, kMiB);
    }
}

// What a recorded walk's end means for a walk from `start` that joined it:
// the format's end of a file (its last byte before `at`), or none.
std::optional<std::int64_t> endFrom(const WalkMemo::End& end, std::int64_t start)
{
    if (end.kind != WalkMemo::Kind::Done)
        return std::nullopt;
    return end.at - start;
}

// One walk's use of a memory: the run's, or its own when there is none.
class Walk {
public:
    Walk(WalkMemo* memo, std::int64_t start) : m_memo(memo ? *memo : m_own), m_start(start) { m_memo.begin(start); }
    WalkMemo& memo() { return m_memo; }
    // Records how the walk ended and gives its answer.
    std::optional<std::int64_t> end(const WalkMemo::End& e)
    {
        m_memo.finish(e);
        return endFrom(e, m_start);
    }
    // Whether the walk at (pos, tag) joined a recorded one that ended (see
    // joinedEnd()) or stopped, in which case pos and tag move on to there.
    enum class Joined { No, Ended, Moved };
    Joined join(std::int64_t& pos, std::uint8_t& tag)
    {
        auto e = m_memo.joined(pos, tag);
        if (!e)
            return Joined::No;
        if (e->kind == WalkMemo::Kind::Resume) {
            pos = e->at;
            tag = e->tag;
            return Joined::Moved;
        }
        m_joinedEnd = *e;
        return Joined::Ended;
    }
    const WalkMemo::End& joinedEnd() const { return m_joinedEnd; }
    std::optional<std::int64_t> joinedAnswer() const { return endFrom(m_joinedEnd, m_start); }

private:
    WalkMemo m_own;
    WalkMemo& m_memo;
    std::int64_t m_start;
    WalkMemo::End m_joinedEnd;
};

WalkMemo::End dead()
{
    return WalkMemo::End{WalkMemo::Kind::Dead, 0, 0};
}

WalkMemo::End resume(std::int64_t at, std::uint8_t tag)
{
    return WalkMemo::End{WalkMemo::Kind::Resume, at, tag};
}

WalkMemo::End done(std::int64_t at, std::uint8_t tag)
{
    return WalkMemo::End{WalkMemo::Kind::Done, at, tag};
}

// The header rules take their length from a size field: one that runs off
// the image is no file of this image (and would hide every later find).
std::optional<MeasuredFile> bmpRule(const Bytes& h, const RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::uint32_t fileSize = readLE32(h, 2), reserved = readLE32(h, 6), dataOffset = readLE32(h, 10),
                  infoSize = readLE32(h, 14);
    static constexpr std::array<std::uint32_t, 7> kInfoSizes = {12, 40, 52, 56, 64, 108, 124};
    bool known = std::find(kInfoSizes.begin(), kInfoSizes.end(), infoSize) != kInfoSizes.end();
    if (reserved != 0 || !known || fileSize < 70 || fileSize > limit || dataOffset < 14 || dataOffset >= fileSize ||
        !fitsImage(image, start, fileSize))
        return std::nullopt;
    return MeasuredFile{fileSize, "bmp"};
}

std::optional<MeasuredFile> riffRule(const Bytes& h, const RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::int64_t length = static_cast<std::int64_t>(readLE32(h, 4)) + 8;
    if (length < 44 || length > limit || !fitsImage(image, start, length))
        return std::nullopt;
    std::string form = latin1Text(h, 8, 4);
    if (form == "WAVE")
        return MeasuredFile{length, "wav"};
    if (form == "AVI ")
        return MeasuredFile{length, "avi"};
    if (form == "WEBP")
        return MeasuredFile{length, "webp"};
    return std::nullopt;
}

std::optional<MeasuredFile> sqliteRule(const Bytes& h, const RawFile& image, std::int64_t start, std::int64_t limit)
{
    if (h.size() <= 16)
        return std::nullopt;
    std::int64_t pageSize = byteAt(h, 16) * 256 + byteAt(h, 17);
    if (pageSize == 1)
        pageSize = 65536;
    else if (pageSize < 512)
        return std::nullopt;
    if ((pageSize & (pageSize - 1)) != 0)
        return std::nullopt;
    std::int64_t pageCount = readBE32(h, 28);
    std::uint8_t writeVersion = byteAt(h, 18), readVersion = byteAt(h, 19);
    if (pageCount == 0 || writeVersion < 1 || writeVersion > 2 || readVersion < 1 || readVersion > 2)
        return std::nullopt;
    std::int64_t length = pageSize * pageCount;  // at most 2^16 * 2^32: no overflow
    if (length > limit || !fitsImage(image, start, length))
        return std::nullopt;
    return MeasuredFile{length, "sqlite"};
}

std::optional<MeasuredFile> sevenZipRule(const Bytes& h, const RawFile& image, std::int64_t start, std::int64_t limit)
{
    auto nextOffset = static_cast<std::int64_t>(readLE64(h, 12));
    auto nextSize = static_cast<std::int64_t>(readLE64(h, 20));
    if (byteAt(h, 6) != 0 || nextOffset < 0 || nextSize <= 0 || nextOffset >= limit || nextSize >= limit)
        return std::nullopt;
    auto head = checkedAdd<std::int64_t>(32, nextOffset);
    auto length = head ? checkedAdd(*head, nextSize) : std::nullopt;
    if (!length || *length > limit)
        return std::nullopt;
    auto end = checkedAdd(start, *length);
    if (!end || *end > image.size())
        return std::nullopt;
    return MeasuredFile{*length, "7z"};
}

// A box type as one number, so the walk over many small boxes compares
// numbers, not texts.
constexpr std::uint32_t fourCC(const char (&s)[5])
{
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[3]));
}

std::uint32_t be32At(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Printable type bytes alone let the walk run on into whatever follows a
// file (about one random box in fifty has them) and take a box size from it,
// so a small photo would swallow the image behind it. Only the top-level box
// types of the ISO base-media, QuickTime, HEIF and CR3 files count.
bool isTopLevelType(std::uint32_t type)
{
    switch (type) {
    case fourCC("ftyp"):
    case fourCC("styp"):
    case fourCC("moov"):
    case fourCC("mdat"):
    case fourCC("moof"):
    case fourCC("mfra"):
    case fourCC("meta"):
    case fourCC("free"):
    case fourCC("skip"):
    case fourCC("wide"):
    case fourCC("uuid"):
    case fourCC("pdin"):
    case fourCC("sidx"):
    case fourCC("ssix"):
    case fourCC("prft"):
    case fourCC("emsg"):
    case fourCC("pnot"):
    case fourCC("udta"):
        return true;
    default:
        return false;
    }
}

bool isMediaType(std::uint32_t type)
{
    return type == fourCC("moov") || type == fourCC("mdat") || type == fourCC("moof") || type == fourCC("meta");
}

std::string isoExtension(const std::string& brand)
{
    if (brand == "qt  ")
        return "mov";
    if (brand == "M4A " || brand == "M4B ")
        return "m4a";
    if (brand == "M4V ")
        return "m4v";
    for (const char* heic : {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1"})
        if (brand == heic)
            return "heic";
    if (brand == "avif")
        return "avif";
    if (brand == "crx ")
        return "cr3";
    if (brand.starts_with("3g"))
        return "3gp";
    return "mp4";
}

std::optional<MeasuredFile> withExt(std::optional<std::int64_t> length, const char* ext)
{
    if (!length)
        return std::nullopt;
    return MeasuredFile{*length, ext};
}

}  // namespace

std::optional<MeasuredFile> measureHit(const FileSig& sig, RawFile& image, std::int64_t start, CarveMemo* memo)
{
    std::optional<CarveMemo> own;
    if (memo == nullptr)
        memo = &own.emplace();
    Bytes h = image.read(start, 128);
    const std::int64_t limit = sig.maxSize;
    const std::string& id = sig.id;
    if (id == "jpg")
        return withExt(jpegLength(image, start, limit, &memo->jpeg), "jpg");
    if (id == "png")
        return withExt(pngLength(image, start, limit, &memo->png), "png");
    if (id == "gif") {
        if (h.size() < 6 || h[5] != 'a' || (h[4] != '9' && h[4] != '7'))
            return std::nullopt;
        return withExt(gifLength(image, start, limit, &memo->gif), "gif");
    }
    if (id == "bmp")
        return bmpRule(h, image, start, limit);
    if (id == "iso")
        return isoMediaLength(image, start, limit, &memo->iso);
    if (id == "riff")
        return riffRule(h, image, start, limit);
    if (id == "pdf") {
        if (!matchesText(h, 0, "%PDF-1.") && !matchesText(h, 0, "%PDF-2."))
            return std::nullopt;
        return withExt(pdfLength(image, start, limit, &memo->pdf), "pdf");
    }
    if (id == "zip")
        return zipLength(image, start, limit, &memo->zip);
    if (id == "rtf")
        return withExt(rtfLength(image, start, limit, &memo->rtf), "rtf");
    if (id == "sqlite")
        return sqliteRule(h, image, start, limit);
    if (id == "7z")
        return sevenZipRule(h, image, start, limit);
    return std::nullopt;
}

namespace {

// The JPEG walk's state beside its position.
constexpr std::uint8_t kSegments = 1;  // a marker segment has been passed
constexpr std::uint8_t kInScan = 2;    // inside entropy-coded data

}  // namespace

std::optional<std::int64_t> jpegLength(RawFile& image, std::int64_t start, std::int64_t limit, WalkMemo* walks)
{
    Walk walk(walks, start);
    WalkMemo& memo = walk.memo();
    auto end = [&](WalkMemo::End e) { return walk.end(e); };
    const std::int64_t stopAt = addOrMax(start, limit);
    std::int64_t pos = start + 2;
    std::uint8_t tag = 0;
    for (;;) {
        if (tag & kInScan) {
            ScanStop stop = nextJpegMarker(image, pos, stopAt);
            if (stop.kind == ScanStop::Kind::ImageEnd)
                return end(dead());
            if (stop.kind == ScanStop::Kind::Limit)
                return end(resume(stop.at, tag));
            pos = stop.at;
            tag = kSegments;
            continue;
        }
        if (image.size() - 4 < pos)
            return end(dead());
        if (pos >= stopAt)
            return end(resume(pos, tag));
        if (auto joined = walk.join(pos, tag); joined != Walk::Joined::No) {
            if (joined == Walk::Joined::Ended)
                return walk.joinedAnswer();
            continue;
        }
        ByteView b = image.view(pos, 4);
        if (b.size() < 4 || b[0] != 0xFF)
            return end(dead());
        const std::uint8_t m = b[1];
        if (m == 0xFF) {
            // Fill bytes: the walk steps through each; where it leaves them is
            // where any walk that entered them goes on from.
            const std::int64_t lastStep = std::min(image.size() - 4, stopAt - 1);
            std::int64_t q = skipRepeats(image, pos + 1, std::min(lastStep + 2, image.size()), 0xFF);
            std::int64_t last = std::max(pos, std::min(q - 2, lastStep));
            memo.passEach(pos, last - pos + 1, tag);
            pos = last + 1;
        } else if (m == 0xD9) {
            return end((tag & kSegments) ? done(pos + 2, tag) : dead());
        } else if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            memo.pass(pos, tag);
            pos += 2;
        } else {
            std::int64_t len = readBE16(b, 2);
            if (len < 2)
                return end(dead());
            memo.pass(pos, tag);
            tag = m == 0xDA ? kSegments | kInScan : kSegments;
            pos += 2 + len;
        }
    }
}

std::optional<std::int64_t> pngLength(RawFile& image, std::int64_t start, std::int64_t limit, WalkMemo* walks)
{
    Walk walk(walks, start);
    WalkMemo& memo = walk.memo();
    auto end = [&](WalkMemo::End e) { return walk.end(e); };
    const std::int64_t stopAt = addOrMax(start, limit);
    std::int64_t pos = start + 8;
    std::uint8_t tag = 0;
    // The first chunk is checked as the header chunk; from the second on, a
    // walk goes on alike from where another stood.
    for (bool first = true;; first = false) {
        if (image.size() - 12 < pos)
            return end(dead());
        if (pos >= stopAt)
            return end(resume(pos, tag));
        if (auto joined = first ? Walk::Joined::No : walk.join(pos, tag); joined != Walk::Joined::No) {
            if (joined == Walk::Joined::Ended)
                return walk.joinedAnswer();
            continue;
        }
        ByteView c = image.view(pos, 8);
        if (c.size() < 8)
            return end(dead());
        const std::int64_t len = readBE32(c, 0);
        if (!isLetter(c[4]) || !isLetter(c[5]) || !isLetter(c[6]) || !isLetter(c[7]))
            return end(dead());
        const bool iend = matchesText(c, 4, "IEND");
        if (first && (!matchesText(c, 4, "IHDR") || len != 13))
            return end(dead());
        if (!first)
            memo.pass(pos, tag);
        pos += len + 12;
        // A chunk whose length runs off the image ends no file of it.
        if (pos > image.size())
            return end(dead());
        if (iend)
            return end(done(pos, tag));
    }
}

namespace {

// The GIF walk's state: at a block, or at a sub-block of one.
constexpr std::uint8_t kAtBlock = 0;
constexpr std::uint8_t kAtSubBlock = 1;

// Where the sub-blocks of the block at `pos` begin, or none for a trailer
// (`trailer` set) or a byte that starts no block.
std::optional<std::int64_t> gifSubBlocks(RawFile& image, std::int64_t pos, bool& trailer)
{
    ByteView one = image.view(pos, 1);
    if (one.empty())
        return std::nullopt;
    if (one[0] == 0x21)
        return pos + 2;
    if (one[0] == 0x3B)
        trailer = true;
    if (one[0] != 0x2C)
        return std::nullopt;
    ByteView d = image.view(pos, 10);
    if (d.size() < 10)
        return std::nullopt;
    std::int64_t p = pos + 10;
    if (d[9] & 0x80)
        p += 3 * (std::int64_t{1} << ((d[9] & 7) + 1));
    return p + 1;
}

}  // namespace

std::optional<std::int64_t> gifLength(RawFile& image, std::int64_t start, std::int64_t limit, WalkMemo* walks)
{
    Bytes h = image.read(start, 13);
    if (h.size() < 13)
        return std::nullopt;
    Walk walk(walks, start);
    WalkMemo& memo = walk.memo();
    auto end = [&](WalkMemo::End e) { return walk.end(e); };
    const std::int64_t stopAt = addOrMax(start, limit);
    std::int64_t pos = start + 13;
    if (h[10] & 0x80)
        pos += 3 * (std::int64_t{1} << ((h[10] & 7) + 1));
    std::uint8_t tag = kAtBlock;
    for (;;) {
        if (tag == kAtBlock && pos >= stopAt)
            return end(resume(pos, tag));
        if (auto joined = walk.join(pos, tag); joined != Walk::Joined::No) {
            if (joined == Walk::Joined::Ended)
                return walk.joinedAnswer();
            continue;
        }
        if (tag == kAtBlock) {
            bool trailer = false;
            auto p = gifSubBlocks(image, pos, trailer);
            if (!p)
                return end(trailer ? done(pos + 1, tag) : dead());
            memo.pass(pos, tag);
            pos = *p;
            tag = kAtSubBlock;
            continue;
        }
        ByteView n = image.view(pos, 1);
        if (n.empty())
            return end(dead());
        memo.pass(pos, tag);
        pos += 1 + n[0];
        if (n[0] == 0)
            tag = kAtBlock;
        else if (pos > stopAt)
            return end(resume(pos, tag));
    }
}

std::optional<MeasuredFile> isoMediaLength(RawFile& image, std::int64_t start, std::int64_t limit, WalkMemo* walks)
{
    Bytes h = image.read(start, 16);
    for (int k = 8; k < 12; ++k)
        if (static_cast<std::size_t>(k) >= h.size() || !isPrintable(h[static_cast<std::size_t>(k)]))
            return std::nullopt;
    const std::string ext = isoExtension(latin1Text(h, 8, 4));
    Walk walk(walks, start);
    WalkMemo& memo = walk.memo();
    // The state beside the position is whether a media box has been passed;
    // the walk ends where the boxes do.
    auto result = [&](const WalkMemo::End& e) -> std::optional<MeasuredFile> {
        if (e.kind != WalkMemo::Kind::Done || e.tag == 0)
            return std::nullopt;
        std::int64_t length = std::min(image.size(), e.at) - start;
        // Bounded by the signature's largest size like every other finder: a
        // box size that claims more than that is not taken on trust.
        if (length <= 63 || length > limit)
            return std::nullopt;
        return MeasuredFile{length, ext};
    };
    bool recording = true;
    auto end = [&](WalkMemo::End e) {
        if (recording)
            memo.finish(e);
        return result(e);
    };
    const std::int64_t stopAt = addOrMax(start, limit);
    std::int64_t pos = start;
    std::uint8_t media = 0;
    for (bool first = true;; first = false) {
        if (image.size() - 8 < pos)
            return end(done(pos, media));
        if (pos >= stopAt) {
            // Its own walk ends here (a file of exactly the largest size is
            // taken); a walk from later may go on.
            if (recording)
                memo.finish(resume(pos, media));
            return result(done(pos, media));
        }
        if (auto joined = first || !recording ? Walk::Joined::No : walk.join(pos, media); joined != Walk::Joined::No) {
            if (joined == Walk::Joined::Ended)
                return result(walk.joinedEnd());
            continue;
        }
        ByteView b = image.view(pos, 16);
        if (b.size() < 8)
            return end(done(pos, media));
        const std::uint32_t type = be32At(b.data() + 4);
        if (!isTopLevelType(type))
            return end(media ? done(pos, media) : dead());
        if (first && type != fourCC("ftyp"))
            return end(dead());
        std::int64_t size = be32At(b.data());
        if (size == 1) {
            std::uint64_t wide = readBE64(b, 8);
            // A 64-bit size past any offset ends the walk at this box.
            size = wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(wide);
        } else if (size == 0) {
            // A box to the end takes its size from this walk's own start: a
            // walk that reaches it goes on by itself.
            if (recording)
                memo.finish(resume(pos, media));
            recording = false;
            size = std::min(limit - (pos - start), image.size() - pos);
        }
        if (size < 8)
            return end(done(pos, media));
        if (recording)
            memo.pass(pos, media);
        if (isMediaType(type))
            media = 1;
        pos = addOrMax(pos, size);
    }
}

bool pdfContinues(ByteView bytes)
{
    std::size_t i = 0;
    while (i < 4 && i < bytes.size() && (bytes[i] == 0x0A || bytes[i] == 0x0D || bytes[i] == 0x20))
        ++i;
    if (matchesText(bytes, static_cast<std::int64_t>(i), "xref"))
        return true;
    auto digits = [&](std::size_t& k) {
        std::size_t from = k;
        while (k < bytes.size() && isDigit(bytes[k]))
            ++k;
        return k > from;
    };
    if (!digits(i) || i >= bytes.size() || bytes[i] != ' ')
        return false;
    ++i;
    if (!digits(i))
        return false;
    return matchesText(bytes, static_cast<std::int64_t>(i), " obj");
}

std::optional<std::int64_t> pdfLength(RawFile& image, std::int64_t start, std::int64_t limit, MarkerSearch* ends)
{
    MarkerSearch own(Bytes{'%', '%', 'E', 'O', 'F'});
    MarkerSearch& eof = ends ? *ends : own;
    std::int64_t pos = start + 8;
    std::optional<std::int64_t> last;
    const std::int64_t e = std::min(image.size(), addOrMax(start, limit));
    while (pos < e) {
        std::int64_t m = eof.next(image, pos, e);
        if (m < 0)
            break;
        std::int64_t end = m + 5;
        if (byteAt(image.read(end, 1), 0) == 0x0D)
            ++end;
        if (byteAt(image.read(end, 1), 0) == 0x0A)
            ++end;
        if (!pdfContinues(image.read(end, 48)))
            return end - start;
        last = end;
        pos = end;
    }
    if (last)
        return *last - start;
    return std::nullopt;
}

std::optional<MeasuredFile> zipLength(RawFile& image, std::int64_t start, std::int64_t limit, ZipEnds* ends)
{
    ZipEnds own;
    ZipEnds& records = ends ? *ends : own;
    const std::int64_t searchEnd = std::min(image.size(), addOrMax(start, limit));
    std::int64_t e = records.recordFor(image, start, searchEnd);
    if (e < 0)
        return std::nullopt;
    std::int64_t commentLength = readLE16(image.view(e, 22), 20);
    std::int64_t length = e - start + 22 + commentLength;
    if (start + length > image.size() || length > limit)
        return std::nullopt;
    return MeasuredFile{length, zipKind(image, start, length)};
}

std::string zipKind(RawFile& image, std::int64_t start, std::int64_t length)
{
    // Only the archive's own bytes count: the 64 KiB after a small ZIP may
    // hold the next file of the image, whose entry names say nothing of this one.
    Bytes w = image.read(start, std::min<std::int64_t>(65536, length));
    if (matchesText(w, 30, "mimetype") && latin1Text(w, 38, 30).find("epub") != std::string::npos)
        return "epub";
    if (w.size() < 39)
        return "zip";
    static const std::uint8_t kLocal[] = {0x50, 0x4B, 0x03, 0x04};
    const auto len = static_cast<std::int64_t>(w.size());
    for (std::int64_t k = 30; k <= len - 9; ++k) {
        if (!matchesBytes(w, k, kLocal))
            continue;
        std::int64_t nameLength = readLE16(w, k + 26);
        if (nameLength < 1 || nameLength > 199 || k + 30 + nameLength > len)
            continue;
        std::string name = latin1Text(w, k + 30, nameLength);
        if (name.starts_with("word/"))
            return "docx";
        if (name.starts_with("xl/"))
            return "xlsx";
        if (name.starts_with("ppt/"))
            return "pptx";
    }
    return "zip";
}

std::optional<std::int64_t> rtfLength(RawFile& image, std::int64_t start, std::int64_t limit, RtfEnds* ends)
{
    if (ends == nullptr)
        return RtfEnds::scanAlone(image, start, limit);
    return ends->length(image, start, limit);
}

}  // namespace halvora::analysis
