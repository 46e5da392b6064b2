#include "analysis/NTFSLister.h"

#include "analysis/EntrySink.h"
#include "analysis/JobControl.h"
#include "analysis/ListingPieces.h"
#include "analysis/RawFile.h"
#include "analysis/Texts.h"
#include "platform/CheckedMath.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <map>
#include <set>

namespace halvora::analysis {

using platform::checkedAdd;
using platform::checkedMul;

namespace {

constexpr std::int64_t kBlockBytes = 4 * 1024 * 1024;
constexpr std::uint64_t kRootRecord = 5;
constexpr std::uint64_t kFirstUserRecord = 24;
constexpr std::uint64_t kRecordMask = 0x0000FFFFFFFFFFFFULL;
constexpr std::int64_t kMaxAttributeListBytes = 16 * 1024 * 1024;
constexpr int kMaxFolderNames = 64;
// Attribute lists and the extension records they name are read from all
// over the table; together a listing reads at most twice the image plus this.
constexpr std::int64_t kListSlack = 64 * 1024 * 1024;

// Win32 names first, then POSIX, then DOS and the rest.
int nameRank(int ns)
{
    return (ns == 1 || ns == 3) ? 2 : ns == 0 ? 1 : 0;
}

Bytes copyOf(ByteView b, std::size_t from, std::size_t count)
{
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Data past the initialised size was never written by the file system: what
// lies on disk there is stale, and the file reads as zeros there.
std::vector<Run> zeroPastInitialized(const std::vector<Run>& runs, std::int64_t initialized)
{
    std::vector<Run> out;
    std::int64_t pos = 0;
    for (const Run& r : runs) {
        if (r.sparse || pos + r.len <= initialized) {
            out.push_back(r);
        } else if (pos >= initialized) {
            out.push_back({0, r.len, true});
        } else {
            std::int64_t keep = initialized - pos;
            out.push_back({r.off, keep, false});
            out.push_back({0, r.len - keep, true});
        }
        pos += r.len;
    }
    return out;
}

// The runs up to the image end: a data run that reaches past it is cut
// there and nothing after it is kept, since the file's later bytes would
// land at the wrong places. True when something was cut.
bool cutAtImageEnd(std::vector<Run>& runs, std::int64_t imageSize)
{
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& r = runs[i];
        if (r.sparse || (r.off < imageSize && r.len <= imageSize - r.off))
            continue;
        std::int64_t inside = r.off < imageSize ? imageSize - r.off : 0;
        runs.resize(i);
        if (inside > 0)
            runs.push_back({r.off, inside, false});
        return true;
    }
    return false;
}

// The MFT's own runs as far as the image holds them, each image byte once:
// runs that revisit clusters an earlier run took would make a volume's
// table larger than the volume, so they are passed over, and a run is cut
// at the image end.
std::vector<Run> mftRunsInImage(const std::vector<Run>& runs, std::int64_t imageSize)
{
    std::vector<Run> out;
    std::map<std::int64_t, std::int64_t> taken;  // start -> end of the runs kept
    for (const Run& r : runs) {
        if (r.sparse || r.len <= 0 || r.off >= imageSize)
            continue;
        std::int64_t end = r.off + std::min(r.len, imageSize - r.off);
        auto after = taken.lower_bound(r.off);
        bool overlaps = (after != taken.end() && after->first < end) ||
                        (after != taken.begin() && std::prev(after)->second > r.off);
        if (overlaps)
            continue;
        taken.emplace(r.off, end);
        out.push_back({r.off, end - r.off, false});
    }
    return out;
}

// What a kept record costs beyond its own size, as the sink counts it.
std::size_t heldBytes(const NTFSLister::Rec& rec)
{
    std::size_t n = rec.runs.size() * sizeof(Run) + (rec.resident ? rec.resident->size() : 0) +
                    (rec.name ? rec.name->name.size() : 0) + rec.modified.size() +
                    (rec.attrList ? rec.attrList->size() : 0) + rec.attrListRuns.size() * sizeof(Run);
    for (const auto& e : rec.extents)
        n += e.pairs.size() + (e.resident ? e.resident->size() : 0);
    return n;
}

std::int64_t runBytes(const std::vector<Run>& runs)
{
    std::int64_t total = 0;
    for (const Run& r : runs)
        total += r.len;
    return total;
}

}  // namespace

std::string ntfsTimestamp(std::int64_t filetime)
{
    if (filetime < 1)
        return {};
    std::time_t secs = static_cast<std::time_t>(filetime / 10'000'000 - 11'644'473'600LL);
    std::tm local{};
    if (!::localtime_r(&secs, &local))
        return {};
    char buf[64];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &local);
    return std::string(buf, n);
}

std::optional<NTFSLister> NTFSLister::open(RawFile& image, std::int64_t v, EntrySink& sink, const JobControl& control,
                                           bool includeExisting, bool german)
{
    Bytes b = image.readUncached(v, 512);
    if (b.size() < 14 || !matchesText(b, 3, "NTFS    "))
        return std::nullopt;
    std::int64_t bps = readLE16(b, 11);
    if ((bps >> 8) < 2)
        return std::nullopt;
    std::int64_t spcByte = b[13];
    std::int64_t spc = 0;
    if (spcByte >= 1 && spcByte <= 128)
        spc = spcByte;
    else if (spcByte >= 194)
        spc = std::int64_t(1) << (256 - spcByte);
    if (spc <= 0)
        return std::nullopt;
    auto clusterSize = checkedMul(bps, spc);
    if (!clusterSize)
        return std::nullopt;
    std::int64_t recSize = 1;
    if (b.size() >= 65) {
        auto perRecord = static_cast<std::int8_t>(b[64]);
        if (perRecord > 0) {
            auto r = checkedMul<std::int64_t>(perRecord, *clusterSize);
            recSize = r ? *r : 0;
        } else if (perRecord >= -63) {
            recSize = std::int64_t(1) << -perRecord;
        } else {
            return std::nullopt;
        }
    }
    if (recSize < 256 || recSize > 65536 || (recSize & (recSize - 1)) != 0)
        return std::nullopt;
    NTFSLister l;
    l.m_f = &image;
    l.m_sink = &sink;
    l.m_control = &control;
    l.m_includeExisting = includeExisting;
    l.m_german = german;
    l.m_base = v;
    l.m_clusterSize = *clusterSize;
    l.m_recSize = recSize;
    l.m_mftLCN = static_cast<std::int64_t>(readLE64(b, 48));
    l.m_listBudget = 2 * image.size() + kListSlack;
    return l;
}

std::vector<Run> NTFSLister::decodeRuns(ByteView pairs, std::int64_t wanted) const
{
    std::vector<Run> runs;
    std::int64_t remaining = wanted;
    std::int64_t lcn = 0;
    std::size_t p = 0;
    while (p < pairs.size() && remaining > 0 && pairs[p] != 0) {
        unsigned lenBytes = pairs[p] & 0x0F;
        unsigned offBytes = pairs[p] >> 4;
        if (lenBytes < 1 || lenBytes > 8 || offBytes > 8 || p + 1 + lenBytes + offBytes > pairs.size())
            break;
        std::uint64_t count = 0;
        for (unsigned i = 0; i < lenBytes; ++i)
            count |= std::uint64_t(pairs[p + 1 + i]) << (8 * i);
        Run run{0, 0, offBytes == 0};
        if (offBytes > 0) {
            std::uint64_t raw = 0;
            for (unsigned i = 0; i < offBytes; ++i)
                raw |= std::uint64_t(pairs[p + 1 + lenBytes + i]) << (8 * i);
            if (offBytes < 8 && (raw >> (8 * offBytes - 1)) & 1)
                raw |= ~std::uint64_t(0) << (8 * offBytes);
            auto next = checkedAdd<std::int64_t>(lcn, static_cast<std::int64_t>(raw));
            auto rel = next ? checkedMul(*next, m_clusterSize) : std::nullopt;
            auto off = rel ? checkedAdd(m_base, *rel) : std::nullopt;
            if (!off || *off < 0)
                break;
            lcn = *next;
            run.off = *off;
        }
        auto bytes = count <= std::uint64_t(INT64_MAX) ? checkedMul(static_cast<std::int64_t>(count), m_clusterSize)
                                                       : std::nullopt;
        run.len = bytes && *bytes < remaining ? *bytes : remaining;
        remaining -= run.len;
        runs.push_back(run);
        p += 1 + lenBytes + offBytes;
    }
    return runs;
}

std::optional<NTFSLister::Rec> NTFSLister::parseRecord(Bytes record) const
{
    if (!matchesText(record, 0, "FILE"))
        return std::nullopt;
    const std::size_t size = record.size();
    std::size_t u = readLE16(record, 4);
    std::size_t n = readLE16(record, 6);
    if (n > 1 && size >= u + 2 * n) {
        for (std::size_t k = 0; k + 2 <= n; ++k) {
            if (size < 512 * (k + 1))
                break;
            record[510 + 512 * k] = record[u + 2 + 2 * k];
            record[511 + 512 * k] = record[u + 3 + 2 * k];
        }
    }
    Rec rec;
    rec.inUse = (byteAt(record, 22) & 1) != 0;
    rec.isDir = (byteAt(record, 22) & 2) != 0;
    rec.baseRecord = readLE64(record, 32) & kRecordMask;
    std::size_t pos = readLE16(record, 20);
    if (size < pos + 16)
        return rec;
    while (pos + 16 <= size) {
        std::uint32_t type = readLE32(record, std::int64_t(pos));
        std::size_t len = readLE32(record, std::int64_t(pos) + 4);
        if (type == 0xFFFFFFFF || len < 16 || len > size - pos)
            break;
        ByteView attr(record.data() + pos, len);
        bool resident = attr[8] == 0;
        bool unnamed = attr[9] == 0;
        if (type == 0x20) {
            rec.hasList = true;
            if (resident) {
                std::size_t vlen = readLE32(attr, 16), voff = readLE16(attr, 20);
                if (voff <= len && vlen <= len - voff)
                    rec.attrList = copyOf(attr, voff, vlen);
            } else {
                std::size_t mp = readLE16(attr, 32);
                auto real = static_cast<std::int64_t>(readLE64(attr, 48));
                if (mp != 0 && mp < len && real > 0)
                    rec.attrListRuns = decodeRuns(attr.subspan(mp), std::min(real, kMaxAttributeListBytes));
            }
        } else if (type == 0x30 && resident) {
            std::size_t v = pos + readLE16(attr, 20);
            if (v + 66 <= size) {
                std::size_t nameLen = record[v + 64];
                int ns = record[v + 65];
                if (v + 66 + 2 * nameLen <= size && (!rec.name || nameRank(ns) > nameRank(rec.name->ns))) {
                    rec.name = NameInfo{utf16Text(utf16Units(record, std::int64_t(v) + 66, std::int64_t(nameLen))),
                                        readLE64(record, std::int64_t(v)) & kRecordMask, ns};
                    rec.modified = ntfsTimestamp(static_cast<std::int64_t>(readLE64(record, std::int64_t(v) + 16)));
                }
            }
        } else if (type == 0x80 && unnamed) {
            rec.hasData = true;
            DataExtent extent;
            if (resident) {
                std::size_t vlen = readLE32(attr, 16), voff = readLE16(attr, 20);
                if (voff <= len && vlen <= len - voff) {
                    extent.resident = copyOf(attr, voff, vlen);
                    extent.realSize = std::int64_t(vlen);
                    rec.resident = extent.resident;
                    rec.size = extent.realSize;
                }
            } else {
                extent.lowVcn = readLE64(attr, 16);
                extent.highVcn = readLE64(attr, 24);
                extent.realSize = static_cast<std::int64_t>(readLE64(attr, 48));
                extent.initializedSize = static_cast<std::int64_t>(readLE64(attr, 56));
                extent.special = (readLE16(attr, 12) & 0x4001) != 0;
                std::size_t mp = readLE16(attr, 32);
                if (mp != 0 && mp < len)
                    extent.pairs.assign(attr.begin() + std::ptrdiff_t(mp), attr.end());
                // Only the first piece of the data states its sizes; a later
                // piece (behind an attribute list) says 0 there.
                if (extent.lowVcn == 0) {
                    rec.size = extent.realSize;
                    rec.initializedSize = extent.initializedSize;
                    rec.special = rec.special || extent.special;
                    if (!extent.pairs.empty() && extent.realSize > 0)
                        rec.runs = decodeRuns(extent.pairs, extent.realSize);
                }
            }
            rec.extents.push_back(std::move(extent));
        }
        pos += len;
    }
    return rec;
}

void NTFSLister::run(const std::function<void(std::int64_t)>& progress)
{
    std::vector<Candidate> candidates;
    if (!readMft(progress, candidates))
        return;
    listCandidates(candidates);
    auto note = [this](long n, const char* english, const char* german) {
        m_sink->notes.push_back(std::to_string(n) + pickText(m_german, english, german));
    };
    if (m_skippedSpecial > 0)
        note(m_skippedSpecial, " compressed or encrypted file(s) were skipped (not supported).",
             " komprimierte oder verschlüsselte Datei(en) wurden übersprungen (nicht unterstützt).");
    if (m_skippedList > 0)
        note(m_skippedList, " file(s) with an attribute list were skipped (not supported).",
             " Datei(en) mit Attributliste wurden übersprungen (nicht unterstützt).");
    if (m_incompleteList > 0)
        note(m_incompleteList, " file(s) with an attribute list could not be read completely.",
             " Datei(en) mit Attributliste konnten nicht vollständig gelesen werden.");
    note(m_recordsRead, " MFT records read.", " MFT-Sätze gelesen.");
}

bool NTFSLister::readMft(const std::function<void(std::int64_t)>& progress, std::vector<Candidate>& candidates)
{
    auto rel = checkedMul(m_mftLCN, m_clusterSize);
    auto at = rel ? checkedAdd(m_base, *rel) : std::nullopt;
    auto rec0 = at ? parseRecord(m_f->readUncached(*at, m_recSize)) : std::nullopt;
    if (!rec0 || !rec0->hasData || rec0->runs.empty()) {
        m_sink->notes.push_back(pickText(m_german, "The MFT could not be read (record 0 damaged).",
                                         "Die MFT konnte nicht gelesen werden (Satz 0 beschädigt)."));
        return false;
    }
    m_mftRuns = rec0->runs;
    std::uint64_t number = 0;
    Bytes carry;
    for (const Run& r : mftRunsInImage(m_mftRuns, m_f->size())) {
        for (std::int64_t done = 0; done < r.len;) {
            if (m_control->cancelCheck())
                return false;
            std::int64_t ask = std::min(kBlockBytes, r.len - done);
            Bytes block = m_f->readUncached(r.off + done, ask);
            if (block.empty())
                break;
            block.resize(static_cast<std::size_t>(ask));
            done += ask;
            carry.insert(carry.end(), block.begin(), block.end());
            std::size_t whole = carry.size() / std::size_t(m_recSize) * std::size_t(m_recSize);
            for (std::size_t p = 0; p < whole; p += std::size_t(m_recSize)) {
                auto rec = parseRecord(copyOf(carry, p, std::size_t(m_recSize)));
                if (rec)
                    takeRecord(number, std::move(*rec), candidates);
                ++number;
                ++m_recordsRead;
            }
            carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(whole));
            if (progress)
                progress(m_recordsRead);
        }
    }
    return true;
}

void NTFSLister::rememberName(std::uint64_t number, const NameInfo& info)
{
    auto it = m_names.find(number);
    if (it == m_names.end())
        m_names.emplace(number, info);
    else if (nameRank(info.ns) > nameRank(it->second.ns))
        it->second = info;
}

void NTFSLister::takeRecord(std::uint64_t number, Rec rec, std::vector<Candidate>& candidates)
{
    if (rec.name) {
        rememberName(number, *rec.name);
        // A name kept in an extension record belongs to its base record.
        if (rec.baseRecord != 0 && rec.baseRecord != number)
            rememberName(rec.baseRecord, *rec.name);
    }
    bool wanted = number >= kFirstUserRecord && !rec.isDir && (rec.hasData || rec.hasList) && rec.baseRecord == 0 &&
                  (!rec.inUse || m_includeExisting);
    if (!wanted)
        return;
    // A record without an attribute list is decided now, so that only files
    // that will be listed are held while the rest of the table is read.
    if (!rec.hasList) {
        if (rec.special) {
            ++m_skippedSpecial;
            return;
        }
        if (rec.size < 1 || (!rec.resident && rec.runs.empty()))
            return;
        rec.extents.clear();
    }
    std::size_t bytes = heldBytes(rec);
    if (candidates.size() >= EntrySink::kCap || m_candidateBytes + bytes > EntrySink::kMaxBytes)
        return;
    m_candidateBytes += bytes;
    candidates.push_back({number, std::move(rec)});
}

bool NTFSLister::spendListBudget(std::int64_t bytes)
{
    if (bytes > m_listBudget)
        return false;
    m_listBudget -= bytes;
    return true;
}

std::optional<Bytes> NTFSLister::readRecord(std::uint64_t number)
{
    if (!spendListBudget(m_recSize))
        return std::nullopt;
    auto start = checkedMul<std::int64_t>(static_cast<std::int64_t>(number & kRecordMask), m_recSize);
    if (!start)
        return std::nullopt;
    Bytes out;
    std::int64_t pos = 0;  // byte position in the MFT where the current run begins
    std::int64_t want = *start;
    for (const Run& r : m_mftRuns) {
        if (static_cast<std::int64_t>(out.size()) >= m_recSize)
            break;
        if (want < pos + r.len) {
            std::int64_t from = want - pos;
            std::int64_t take = std::min(r.len - from, m_recSize - static_cast<std::int64_t>(out.size()));
            // A damaged run can lie near the end of the 64-bit range.
            auto at = checkedAdd(r.off, from);
            if (!r.sparse && !at)
                return std::nullopt;
            Bytes piece = r.sparse ? Bytes(std::size_t(take), 0) : m_f->readUncached(*at, take);
            piece.resize(std::size_t(take));
            out.insert(out.end(), piece.begin(), piece.end());
            want += take;
        }
        pos += r.len;
    }
    if (static_cast<std::int64_t>(out.size()) < m_recSize)
        return std::nullopt;
    return out;
}

NTFSLister::Resolved NTFSLister::followAttributeList(std::uint64_t number, Rec& rec)
{
    Bytes list;
    if (rec.attrList) {
        list = *rec.attrList;
    } else {
        for (const Run& r : rec.attrListRuns) {
            if (!spendListBudget(r.len))
                return {false};
            Bytes piece = r.sparse ? Bytes(std::size_t(r.len), 0) : m_f->readUncached(r.off, r.len);
            piece.resize(std::size_t(r.len));
            list.insert(list.end(), piece.begin(), piece.end());
        }
    }
    if (list.empty())
        return {false};
    std::set<std::uint64_t> dataRecords, nameRecords;
    for (std::size_t p = 0; p + 26 <= list.size();) {
        std::uint32_t type = readLE32(list, std::int64_t(p));
        std::size_t len = readLE16(list, std::int64_t(p) + 4);
        if (len < 26 || len > list.size() - p)
            break;
        std::uint64_t ref = readLE64(list, std::int64_t(p) + 16) & kRecordMask;
        if (type == 0x80 && list[p + 6] == 0)
            dataRecords.insert(ref);
        else if (type == 0x30)
            nameRecords.insert(ref);
        p += len;
    }
    bool complete = true;
    std::vector<DataExtent> extents;
    for (std::uint64_t ref : dataRecords) {
        if (ref == number) {
            extents.insert(extents.end(), rec.extents.begin(), rec.extents.end());
            continue;
        }
        auto bytes = readRecord(ref);
        auto other = bytes ? parseRecord(std::move(*bytes)) : std::nullopt;
        if (!other || other->baseRecord != number) {
            complete = false;
            continue;
        }
        extents.insert(extents.end(), other->extents.begin(), other->extents.end());
    }
    // Names kept only in extension records: the best one, with its time.
    for (std::uint64_t ref : nameRecords) {
        if (ref == number)
            continue;
        auto bytes = readRecord(ref);
        auto other = bytes ? parseRecord(std::move(*bytes)) : std::nullopt;
        if (!other || other->baseRecord != number || !other->name)
            continue;
        if (!rec.name || nameRank(other->name->ns) > nameRank(rec.name->ns)) {
            rec.name = other->name;
            rec.modified = other->modified;
        }
    }
    if (dataRecords.empty())
        return {complete && (rec.resident || !rec.runs.empty())};
    std::sort(extents.begin(), extents.end(),
              [](const DataExtent& a, const DataExtent& b) { return a.lowVcn < b.lowVcn; });
    if (extents.empty() || extents.front().lowVcn != 0)
        return {false};
    const DataExtent& head = extents.front();
    rec.hasData = true;
    rec.special = head.special;
    rec.size = head.realSize;
    if (head.resident) {
        rec.resident = head.resident;
        return {complete};
    }
    rec.initializedSize = head.initializedSize;
    rec.runs.clear();
    std::uint64_t nextVcn = 0;
    for (const DataExtent& e : extents) {
        if (e.resident || e.lowVcn != nextVcn || e.highVcn < e.lowVcn) {
            complete = false;
            break;
        }
        auto parts = extentRuns(e, rec.size - runBytes(rec.runs));
        rec.runs.insert(rec.runs.end(), parts.begin(), parts.end());
        nextVcn = e.highVcn + 1;
    }
    return {complete && runBytes(rec.runs) >= rec.size};
}

std::vector<Run> NTFSLister::extentRuns(const DataExtent& extent, std::int64_t remaining) const
{
    auto clusters = checkedAdd<std::int64_t>(static_cast<std::int64_t>(extent.highVcn - extent.lowVcn), 1);
    auto span = clusters ? checkedMul(*clusters, m_clusterSize) : std::nullopt;
    std::int64_t wanted = span && *span < remaining ? *span : remaining;
    if (wanted <= 0)
        return {};
    return decodeRuns(extent.pairs, wanted);
}

void NTFSLister::listCandidates(std::vector<Candidate>& candidates)
{
    for (Candidate& c : candidates) {
        if (m_control->cancelCheck() || m_sink->full())
            return;
        Rec& rec = c.rec;
        std::string note;
        if (rec.hasList && !followAttributeList(c.number, rec).complete) {
            if (rec.resident || !rec.runs.empty()) {
                ++m_incompleteList;
                note = pickText(m_german,
                                "The attribute list could not be followed completely; the data may be incomplete.",
                                "Die Attributliste ließ sich nicht vollständig verfolgen; die Daten sind vielleicht "
                                "unvollständig.");
            }
        }
        if (rec.special) {
            ++m_skippedSpecial;
            continue;
        }
        if (rec.size < 1)
            continue;
        if (!rec.resident && rec.runs.empty()) {
            if (rec.hasList)
                ++m_skippedList;
            continue;
        }
        if (!rec.resident && rec.initializedSize >= 0 && rec.initializedSize < rec.size)
            rec.runs = zeroPastInitialized(rec.runs, rec.initializedSize);
        if (!rec.resident && cutAtImageEnd(rec.runs, m_f->size()) && note.empty())
            note = imageEndsNote(m_german);
        if (!rec.name) {
            auto known = m_names.find(c.number);
            if (known != m_names.end())
                rec.name = known->second;
        }
        RecoverableFile file;
        file.name =
            rec.name ? rec.name->name
                     : std::string(pickText(m_german, "[MFT record ", "[MFT-Satz ")) + std::to_string(c.number) + "]";
        file.modified = rec.modified;
        std::uint64_t parent = rec.name ? rec.name->parent : kRootRecord;
        file.path = folderPath(parent);
        file.size = rec.size;
        file.deleted = !rec.inUse;
        file.runs = std::move(rec.runs);
        file.resident = std::move(rec.resident);
        file.note = std::move(note);
        m_sink->add(std::move(file));
    }
}

std::string NTFSLister::folderPath(std::uint64_t parent) const
{
    if (parent == kRootRecord)
        return {};
    std::vector<std::string> names;
    std::uint64_t p = parent;
    for (;;) {
        auto it = m_names.find(p);
        if (it == m_names.end()) {
            names.push_back(pickText(m_german, "[unknown folder]", "[unbekannter Ordner]"));
            break;
        }
        names.push_back(pathComponent(it->second.name));
        std::uint64_t up = it->second.parent;
        if (up == p || up == kRootRecord || names.size() >= kMaxFolderNames)
            break;
        p = up;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + *it;
    return path;
}

}  // namespace halvora::analysis
