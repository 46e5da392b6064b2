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

std::optional<std::int64_t> jpegEntropyScan(RawFile& image, std::int64_t g, std::int64_t start, std::int64_t limit)
{
    for (;;) {
        if (g >= image.size() || g - start >= limit)
            return std::nullopt;
        Bytes b = image.readUncached(g, std::min<std::int64_t>(65536, image.size() - g));
        if (b.size() < 2)
            return std::nullopt;
        const std::uint8_t* p = b.data();
        const std::uint8_t* last = p + b.size() - 1;
        while (p < last) {
            p = static_cast<const std::uint8_t*>(std::memchr(p, 0xFF, static_cast<std::size_t>(last - p)));
            if (p == nullptr)
                break;
            std::uint8_t next = p[1];
            if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                return g + (p - b.data());
            ++p;
        }
        g += static_cast<std::int64_t>(b.size()) - 1;
    }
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

// Printable type bytes alone let the walk run on into whatever follows a
// file (about one random box in fifty has them) and take a box size from it,
// so a small photo would swallow the image behind it. Only the top-level box
// types of the ISO base-media, QuickTime, HEIF and CR3 files count.
bool isTopLevelBox(ByteView b)
{
    if (!isPrintable(byteAt(b, 4)) || !isPrintable(byteAt(b, 5)) || !isPrintable(byteAt(b, 6)) ||
        !isPrintable(byteAt(b, 7)))
        return false;
    static constexpr std::array<std::string_view, 18> kTypes = {
        "ftyp", "styp", "moov", "mdat", "moof", "mfra", "meta", "free", "skip",
        "wide", "uuid", "pdin", "sidx", "ssix", "prft", "emsg", "pnot", "udta",
    };
    std::string_view type(reinterpret_cast<const char*>(b.data()) + 4, 4);
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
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

std::optional<MeasuredFile> measureHit(const FileSig& sig, RawFile& image, std::int64_t start, EndMarkers* markers)
{
    EndMarkers own;
    EndMarkers& ends = markers ? *markers : own;
    Bytes h = image.read(start, 128);
    const std::int64_t limit = sig.maxSize;
    const std::string& id = sig.id;
    if (id == "jpg")
        return withExt(jpegLength(image, start, limit), "jpg");
    if (id == "png")
        return withExt(pngLength(image, start, limit), "png");
    if (id == "gif") {
        if (h.size() < 6 || h[5] != 'a' || (h[4] != '9' && h[4] != '7'))
            return std::nullopt;
        return withExt(gifLength(image, start, limit), "gif");
    }
    if (id == "bmp")
        return bmpRule(h, image, start, limit);
    if (id == "iso")
        return isoMediaLength(image, start, limit);
    if (id == "riff")
        return riffRule(h, image, start, limit);
    if (id == "pdf") {
        if (!matchesText(h, 0, "%PDF-1.") && !matchesText(h, 0, "%PDF-2."))
            return std::nullopt;
        return withExt(pdfLength(image, start, limit, &ends.pdf), "pdf");
    }
    if (id == "zip")
        return zipLength(image, start, limit, &ends.zip);
    if (id == "rtf")
        return withExt(rtfLength(image, start, limit), "rtf");
    if (id == "sqlite")
        return sqliteRule(h, image, start, limit);
    if (id == "7z")
        return sevenZipRule(h, image, start, limit);
    return std::nullopt;
}

std::optional<std::int64_t> jpegLength(RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::int64_t pos = start + 2;
    int segments = 0;
    for (;;) {
        if (image.size() - 4 < pos || pos - start >= limit)
            return std::nullopt;
        Bytes b = image.read(pos, 4);
        if (b.size() < 4 || b[0] != 0xFF)
            return std::nullopt;
        std::uint8_t m = b[1];
        if (m == 0xFF) {
            pos += 1;
        } else if (m == 0xD9) {
            if (segments > 0)
                return pos + 2 - start;
            return std::nullopt;
        } else if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {
            pos += 2;
        } else {
            std::int64_t len = readBE16(b, 2);
            if (len < 2)
                return std::nullopt;
            ++segments;
            if (m == 0xDA) {
                auto next = jpegEntropyScan(image, pos + 2 + len, start, limit);
                if (!next)
                    return std::nullopt;
                pos = *next;
            } else {
                pos += 2 + len;
            }
        }
    }
}

std::optional<std::int64_t> pngLength(RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::int64_t pos = start + 8;
    bool first = true;
    while (image.size() - 12 >= pos) {
        if (pos - start >= limit)
            return std::nullopt;
        Bytes c = image.read(pos, 8);
        if (c.size() < 8)
            return std::nullopt;
        std::int64_t len = readBE32(c, 0);
        if (!isLetter(c[4]) || !isLetter(c[5]) || !isLetter(c[6]) || !isLetter(c[7]))
            return std::nullopt;
        std::string type = latin1Text(c, 4, 4);
        if (first && (type != "IHDR" || len != 13))
            return std::nullopt;
        pos += len + 12;
        // A chunk whose length runs off the image ends no file of it.
        if (pos > image.size())
            return std::nullopt;
        if (type == "IEND")
            return pos - start;
        first = false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> gifLength(RawFile& image, std::int64_t start, std::int64_t limit)
{
    Bytes h = image.read(start, 13);
    if (h.size() < 13)
        return std::nullopt;
    std::int64_t pos = start + 13;
    if (h[10] & 0x80)
        pos += 3 * (std::int64_t{1} << ((h[10] & 7) + 1));
    std::int64_t blocks = 0;
    for (;;) {
        if (pos - start >= limit)
            return std::nullopt;
        Bytes one = image.read(pos, 1);
        if (one.empty())
            return std::nullopt;
        std::int64_t p = 0;
        if (one[0] == 0x21) {
            p = pos + 2;
        } else if (one[0] == 0x2C) {
            Bytes d = image.read(pos, 10);
            if (d.size() < 10)
                return std::nullopt;
            p = pos + 10;
            if (d[9] & 0x80)
                p += 3 * (std::int64_t{1} << ((d[9] & 7) + 1));
            p += 1;
        } else if (one[0] == 0x3B) {
            return pos - start + 1;
        } else {
            return std::nullopt;
        }
        for (;;) {
            Bytes n = image.read(p, 1);
            if (n.empty())
                return std::nullopt;
            p += 1;
            if (n[0] == 0)
                break;
            p += n[0];
            if (++blocks > 5000000 || p - start > limit)
                return std::nullopt;
        }
        pos = p;
    }
}

std::optional<MeasuredFile> isoMediaLength(RawFile& image, std::int64_t start, std::int64_t limit)
{
    Bytes h = image.read(start, 16);
    for (int k = 8; k < 12; ++k)
        if (static_cast<std::size_t>(k) >= h.size() || !isPrintable(h[static_cast<std::size_t>(k)]))
            return std::nullopt;
    std::string ext = isoExtension(latin1Text(h, 8, 4));
    std::int64_t pos = start;
    int boxes = 0;
    bool media = false;
    for (;;) {
        if (image.size() - 8 < pos || pos - start >= limit)
            break;
        Bytes b = image.read(pos, 16);
        if (b.size() < 8)
            break;
        std::int64_t size = readBE32(b, 0);
        std::string type = latin1Text(b, 4, 4);
        if (!isTopLevelBox(b)) {
            if (!media)
                return std::nullopt;
            break;
        }
        if (boxes == 0 && type != "ftyp")
            return std::nullopt;
        if (size == 1) {
            std::uint64_t wide = readBE64(b, 8);
            // A 64-bit size past any offset ends the walk at this box.
            size = wide > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(wide);
        } else if (size == 0) {
            size = std::min(limit - (pos - start), image.size() - pos);
        }
        if (size < 8)
            break;
        if (type == "moov" || type == "mdat" || type == "moof" || type == "meta")
            media = true;
        ++boxes;
        pos = addOrMax(pos, size);
    }
    if (!media)
        return std::nullopt;
    std::int64_t length = std::min(image.size(), pos) - start;
    // Bounded by the signature's largest size like every other finder: a box
    // size that claims more than that is not taken on trust.
    if (length <= 63 || length > limit)
        return std::nullopt;
    return MeasuredFile{length, ext};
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

std::optional<MeasuredFile> zipLength(RawFile& image, std::int64_t start, std::int64_t limit, MarkerSearch* ends)
{
    MarkerSearch own(Bytes{0x50, 0x4B, 0x05, 0x06});
    MarkerSearch& records = ends ? *ends : own;
    std::int64_t pos = start + 30;
    const std::int64_t searchEnd = std::min(image.size(), addOrMax(start, limit));
    for (;;) {
        std::int64_t e = records.next(image, pos, searchEnd);
        if (e < 0)
            return std::nullopt;
        Bytes r = image.read(e, 22);
        std::int64_t cdSize = readLE32(r, 12), cdOffset = readLE32(r, 16), commentLength = readLE16(r, 20);
        std::int64_t d = e - start;
        if (cdSize != 0xFFFFFFFF && cdOffset != 0xFFFFFFFF && cdOffset + cdSize != d) {
            pos = e + 4;
            continue;
        }
        std::int64_t length = d + 22 + commentLength;
        if (start + length > image.size() || length > limit)
            return std::nullopt;
        return MeasuredFile{length, zipKind(image, start, length)};
    }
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

std::optional<std::int64_t> rtfLength(RawFile& image, std::int64_t start, std::int64_t limit)
{
    std::int64_t depth = 0;
    bool escaped = false;
    std::int64_t pos = start;
    while (pos < image.size()) {
        if (pos - start >= limit)
            return std::nullopt;
        Bytes b = image.readUncached(pos, std::min<std::int64_t>(65536, image.size() - pos));
        if (b.empty())
            return std::nullopt;
        for (std::size_t i = 0; i < b.size(); ++i) {
            std::uint8_t c = b[i];
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == 0) {
                return std::nullopt;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (depth-- == 1)
                    return pos + static_cast<std::int64_t>(i) - start + 1;
            }
        }
        pos += static_cast<std::int64_t>(b.size());
    }
    return std::nullopt;
}

MarkerSearch::MarkerSearch(Bytes marker) : m_marker(std::move(marker))
{}

std::int64_t MarkerSearch::next(RawFile& image, std::int64_t from, std::int64_t end)
{
    if (m_lo < 0 || from < m_lo || from > m_hi) {
        m_lo = m_hi = from;
        m_found.clear();
    }
    for (;;) {
        auto it = std::lower_bound(m_found.begin(), m_found.end(), from);
        if (it != m_found.end())
            return *it < end ? *it : -1;
        if (m_hi >= end || m_hi >= image.size())
            return -1;
        scanBlock(image);
    }
}

void MarkerSearch::scanBlock(RawFile& image)
{
    const auto len = static_cast<std::int64_t>(m_marker.size());
    Bytes block = image.readUncached(m_hi, std::min(kMiB + len - 1, image.size() - m_hi));
    const auto got = static_cast<std::int64_t>(block.size());
    if (got < len) {
        // A short read (the end, or a read error): nothing more is found.
        m_hi = image.size();
        return;
    }
    const std::int64_t starts = got - len + 1;
    const std::uint8_t* p = block.data();
    for (std::int64_t i = 0; i < starts; ++i) {
        const void* hit = std::memchr(p + i, m_marker[0], static_cast<std::size_t>(starts - i));
        if (hit == nullptr)
            break;
        i = static_cast<const std::uint8_t*>(hit) - p;
        if (std::memcmp(p + i, m_marker.data(), m_marker.size()) == 0)
            m_found.push_back(m_hi + i);
    }
    m_hi += starts;
    // A region packed with markers keeps only its later part in mind; what
    // lies before the kept part is searched again if asked for.
    if (m_found.size() > kMaxRemembered) {
        m_found.erase(m_found.begin(), m_found.begin() + static_cast<std::ptrdiff_t>(m_found.size() / 2));
        m_lo = m_found.front();
    }
}

}  // namespace halvora::analysis
