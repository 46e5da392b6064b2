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
// The most the data pieces of one file may hold while its attribute list is
// followed: a table whose runs map one extension record again and again
// gives every record number a list names the same thousand pieces.
constexpr std::size_t kMaxHeldExtentBytes = std::size_t(64) << 20;
// Folder names kept for paths: a sound volume's folders take a few
// megabytes, while a hostile table can give a million records 255-character
// names.
constexpr std::size_t kMaxNameBytes = std::size_t(64) << 20;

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

// Heap bytes a string holds beyond its own size (none while it is short
// enough to live inside it).
std::size_t heapBytes(const std::string& s)
{
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

// What a held record costs beyond its own size.
std::size_t heldBytes(const NTFSLister::Rec& rec)
{
    std::size_t n = rec.runs.capacity() * sizeof(Run) + (rec.resident ? rec.resident->capacity() : 0) +
                    (rec.name ? heapBytes(rec.name->name) : 0) + (rec.attrList ? rec.attrList->capacity() : 0) +
                    rec.attrListRuns.capacity() * sizeof(Run) + rec.extents.capacity() * sizeof(NTFSLister::DataExtent);
    for (const auto& e : rec.extents)
        n += e.pairs.capacity() + (e.resident ? e.resident->capacity() : 0);
    return n;
}

// A name as the folder map holds it: its node, its bucket and its text.
std::size_t nameCost(const NTFSLister::NameInfo& info)
{
    return sizeof(std::pair<const std::uint64_t, NTFSLister::NameInfo>) + 3 * sizeof(void*) + heapBytes(info.name);
}

// One more reason in a file's note.
void addNote(std::string& note, const std::string& text)
{
    note += (note.empty() ? "" : " ") + text;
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

NTFSLister::DecodedRuns NTFSLister::decodeRunList(ByteView pairs, std::int64_t wanted) const
{
    DecodedRuns out;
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
            // Cluster numbers start at the volume's first byte.
            if (!off || *next < 0)
                break;
            lcn = *next;
            run.off = *off;
        }
        auto bytes = count <= std::uint64_t(INT64_MAX) ? checkedMul(static_cast<std::int64_t>(count), m_clusterSize)
                                                       : std::nullopt;
        run.len = bytes && *bytes < remaining ? *bytes : remaining;
        remaining -= run.len;
        out.runs.push_back(run);
        p += 1 + lenBytes + offBytes;
    }
    out.complete = remaining <= 0;
    return out;
}

namespace {

// Puts each sector's last two bytes back from the update sequence array;
// false when a sector's trailer is not the sequence number, which is how a
// torn or overwritten record shows.
bool applyFixups(Bytes& record)
{
    const std::size_t size = record.size();
    std::size_t u = readLE16(record, 4);
    std::size_t n = readLE16(record, 6);
    bool sound = true;
    if (n > 1 && size >= u + 2 * n) {
        for (std::size_t k = 0; k + 2 <= n; ++k) {
            if (size < 512 * (k + 1))
                break;
            std::size_t at = 510 + 512 * k;
            sound = sound && record[at] == record[u] && record[at + 1] == record[u + 1];
            record[at] = record[u + 2 + 2 * k];
            record[at + 1] = record[u + 3 + 2 * k];
        }
    }
    return sound;
}

}  // namespace

void NTFSLister::takeData(Rec& rec, ByteView attr, bool& started) const
{
    rec.hasData = true;
    const std::size_t len = attr.size();
    const bool resident = attr[8] == 0;
    DataExtent extent;
    if (!resident) {
        extent.lowVcn = readLE64(attr, 16);
        extent.highVcn = readLE64(attr, 24);
        extent.realSize = static_cast<std::int64_t>(readLE64(attr, 48));
        extent.initializedSize = static_cast<std::int64_t>(readLE64(attr, 56));
        extent.special = (readLE16(attr, 12) & 0x4001) != 0;
        std::size_t mp = readLE16(attr, 32);
        if (mp != 0 && mp < len)
            extent.pairs.assign(attr.begin() + std::ptrdiff_t(mp), attr.end());
    } else {
        std::size_t vlen = readLE32(attr, 16), voff = readLE16(attr, 20);
        if (voff <= len && vlen <= len - voff) {
            extent.resident = copyOf(attr, voff, vlen);
            extent.realSize = std::int64_t(vlen);
        }
    }
    // Only the first piece of the data states its sizes; a later piece
    // (behind an attribute list) says 0 there. A record holds one unnamed
    // data attribute: a second one that also claims the start is damage,
    // and the first one stands.
    if (resident || extent.lowVcn == 0) {
        if (started) {
            rec.secondData = true;
        } else if (resident) {
            rec.residentPastRecord = !extent.resident;
            rec.resident = extent.resident;
            rec.size = extent.resident ? extent.realSize : -1;
        } else {
            rec.size = extent.realSize;
            rec.initializedSize = extent.initializedSize;
            rec.special = rec.special || extent.special;
            if (extent.realSize > 0) {
                auto decoded = decodeRunList(extent.pairs, extent.realSize);
                rec.runs = std::move(decoded.runs);
                rec.runsShort = !decoded.complete;
            }
        }
        started = true;
    }
    rec.extents.push_back(std::move(extent));
}

void NTFSLister::takeName(Rec& rec, ByteView record, std::size_t v) const
{
    const std::size_t size = record.size();
    if (v + 66 > size)
        return;
    std::size_t nameLen = record[v + 64];
    int ns = record[v + 65];
    if (v + 66 + 2 * nameLen > size || (rec.name && nameRank(ns) <= nameRank(rec.name->ns)))
        return;
    rec.name = NameInfo{utf16Text(utf16Units(record, std::int64_t(v) + 66, std::int64_t(nameLen))),
                        readLE64(record, std::int64_t(v)) & kRecordMask, ns};
    rec.modified = static_cast<std::int64_t>(readLE64(record, std::int64_t(v) + 16));
}

void NTFSLister::takeList(Rec& rec, ByteView attr) const
{
    rec.hasList = true;
    const std::size_t len = attr.size();
    if (attr[8] == 0) {
        std::size_t vlen = readLE32(attr, 16), voff = readLE16(attr, 20);
        if (voff <= len && vlen <= len - voff)
            rec.attrList = copyOf(attr, voff, vlen);
    } else {
        std::size_t mp = readLE16(attr, 32);
        auto real = static_cast<std::int64_t>(readLE64(attr, 48));
        if (mp != 0 && mp < len && real > 0)
            rec.attrListRuns = decodeRuns(attr.subspan(mp), std::min(real, kMaxAttributeListBytes));
    }
}

std::optional<NTFSLister::Rec> NTFSLister::parseRecord(Bytes record) const
{
    if (!matchesText(record, 0, "FILE"))
        return std::nullopt;
    Rec rec;
    rec.fixupMismatch = !applyFixups(record);
    const std::size_t size = record.size();
    rec.inUse = (byteAt(record, 22) & 1) != 0;
    rec.isDir = (byteAt(record, 22) & 2) != 0;
    rec.baseRecord = readLE64(record, 32) & kRecordMask;
    bool dataStarted = false;
    for (std::size_t pos = readLE16(record, 20); pos + 16 <= size;) {
        std::uint32_t type = readLE32(record, std::int64_t(pos));
        std::size_t len = readLE32(record, std::int64_t(pos) + 4);
        if (type == 0xFFFFFFFF || len < 16 || len > size - pos)
            break;
        ByteView attr(record.data() + pos, len);
        bool resident = attr[8] == 0;
        if (type == 0x20)
            takeList(rec, attr);
        else if (type == 0x30 && resident)
            takeName(rec, record, pos + readLE16(attr, 20));
        else if (type == 0x80 && attr[9] == 0)
            takeData(rec, attr, dataStarted);
        pos += len;
    }
    return rec;
}

void NTFSLister::run(const std::function<void(std::int64_t)>& progress)
{
    if (!readMft(progress))
        return;
    listCandidates();
    addNotes();
}

void NTFSLister::addNotes()
{
    const Damage& d = m_damage;
    struct CountNote {
        long count;
        const char* english;
        const char* german;
    };
    const CountNote counts[] = {
        {m_skippedSpecial, " compressed or encrypted file(s) were skipped (not supported).",
         " komprimierte oder verschlüsselte Datei(en) wurden übersprungen (nicht unterstützt)."},
        {m_skippedList, " file(s) with an attribute list were skipped (not supported).",
         " Datei(en) mit Attributliste wurden übersprungen (nicht unterstützt)."},
        {m_incompleteList, " file(s) with an attribute list could not be read completely.",
         " Datei(en) mit Attributliste konnten nicht vollständig gelesen werden."},
        {d.listSkipped, " file(s) whose attribute list could not be followed were skipped.",
         " Datei(en), deren Attributliste sich nicht verfolgen ließ, wurden übersprungen."},
        {d.fixupMismatch, " file(s) come from MFT records whose fixup values do not match; their data may be wrong.",
         " Datei(en) stammen aus MFT-Sätzen mit nicht passenden Fixup-Werten; ihre Daten sind vielleicht falsch."},
        {d.secondData, " file(s) have a second data attribute in their MFT record; the first one was used.",
         " Datei(en) haben ein zweites Datenattribut in ihrem MFT-Satz; das erste wurde verwendet."},
        {d.residentPastRecord, " file(s) whose resident data reaches past their MFT record were skipped.",
         " Datei(en), deren residente Daten über ihren MFT-Satz hinausreichen, wurden übersprungen."},
        {d.runsSkipped, " file(s) with a damaged run list were skipped.",
         " Datei(en) mit beschädigter Run-Liste wurden übersprungen."},
        {d.runsShort, " file(s) have a run list that ends before their size; the rest is missing.",
         " Datei(en) haben eine Run-Liste, die vor ihrer Größe endet; der Rest fehlt."},
        {d.pathsCut, " file(s) lie more than 64 folders deep or in a folder loop; their path shows the 64 nearest.",
         " Datei(en) liegen mehr als 64 Ordner tief oder in einer Ordnerschleife; ihr Pfad zeigt die 64 nächsten."},
        {d.namesDropped, " folder name(s) were not kept (too many); files in those folders show an unknown folder.",
         " Ordnername(n) wurden nicht behalten (zu viele); Dateien darin zeigen einen unbekannten Ordner."},
    };
    for (const CountNote& c : counts)
        if (c.count > 0)
            m_sink->notes.push_back(std::to_string(c.count) + pickText(m_german, c.english, c.german));
    // The held files ran out of room before the sink did, so the sink's own
    // cut-off note would not come.
    if (d.candidatesDropped > 0 && !m_sink->full())
        m_sink->notes.push_back(listCutOffNote(m_sink->entries.size(), m_german));
    m_sink->notes.push_back(std::to_string(m_recordsRead) +
                            pickText(m_german, " MFT records read.", " MFT-Sätze gelesen."));
}

bool NTFSLister::readMft(const std::function<void(std::int64_t)>& progress)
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
    // The runs add up to at most record 0's stated size, so no sum overflows.
    std::int64_t pos = 0;
    for (const Run& r : m_mftRuns) {
        m_mftRunStarts.push_back(pos);
        pos += r.len;
    }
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
                    takeRecord(number, std::move(*rec));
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
    if (it != m_names.end()) {
        std::size_t was = nameCost(it->second), now = nameCost(info);
        if (nameRank(info.ns) <= nameRank(it->second.ns) || m_nameBytes - was + now > kMaxNameBytes)
            return;
        m_nameBytes = m_nameBytes - was + now;
        it->second = info;
        return;
    }
    if (m_nameBytes + nameCost(info) > kMaxNameBytes) {
        ++m_damage.namesDropped;
        return;
    }
    m_nameBytes += nameCost(info);
    m_names.emplace(number, info);
}

void NTFSLister::takeRecord(std::uint64_t number, Rec rec)
{
    if (rec.name) {
        // Only folders' names make paths; a file's own name travels with it.
        if (rec.isDir && rec.baseRecord == 0)
            rememberName(number, *rec.name);
        // A name kept in an extension record belongs to its base record.
        if (rec.baseRecord != 0 && rec.baseRecord != number)
            rememberName(rec.baseRecord, *rec.name);
    }
    bool wanted = number >= kFirstUserRecord && !rec.isDir && (rec.hasData || rec.hasList) && rec.baseRecord == 0 &&
                  (!rec.inUse || m_includeExisting);
    if (!wanted)
        return;
    auto candidate = candidateOf(number, std::move(rec));
    if (!candidate)
        return;
    std::size_t bytes = heldBytes(*candidate);
    if (m_candidates.size() >= EntrySink::kCap || m_candidateBytes + bytes > EntrySink::kMaxBytes) {
        ++m_damage.candidatesDropped;
        return;
    }
    m_candidateBytes += bytes;
    m_candidates.push_back(std::move(*candidate));
}

std::size_t NTFSLister::heldBytes(const Candidate& c)
{
    return sizeof(Candidate) + (c.name ? heapBytes(c.name->name) : 0) + c.runs.capacity() * sizeof(Run) +
           (c.resident ? c.resident->capacity() : 0) + (c.listed ? sizeof(Rec) + analysis::heldBytes(*c.listed) : 0);
}

// A record without an attribute list is decided now, so that only files
// that will be listed are held while the rest of the table is read.
std::optional<NTFSLister::Candidate> NTFSLister::candidateOf(std::uint64_t number, Rec rec)
{
    Candidate c;
    c.number = number;
    c.deleted = !rec.inUse;
    c.fixupMismatch = rec.fixupMismatch;
    if (rec.hasList) {
        c.listed = std::make_unique<Rec>(std::move(rec));
        return c;
    }
    if (rec.special) {
        ++m_skippedSpecial;
        return std::nullopt;
    }
    if (rec.residentPastRecord) {
        ++m_damage.residentPastRecord;
        return std::nullopt;
    }
    if (rec.size < 1)
        return std::nullopt;
    if (!rec.resident && rec.runs.empty()) {
        if (rec.runsShort)
            ++m_damage.runsSkipped;
        return std::nullopt;
    }
    c.name = std::move(rec.name);
    c.modified = rec.modified;
    c.size = rec.size;
    c.initializedSize = rec.initializedSize;
    c.runs = std::move(rec.runs);
    c.runs.shrink_to_fit();
    c.resident = std::move(rec.resident);
    c.runsShort = rec.runsShort;
    c.secondData = rec.secondData;
    return c;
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
    std::int64_t want = *start;
    // The table's runs in order from the one that holds the record's start:
    // a table of thousands of runs is not walked from its first for every
    // record a list names.
    auto i = std::size_t(std::upper_bound(m_mftRunStarts.begin(), m_mftRunStarts.end(), want) - m_mftRunStarts.begin());
    for (i = i > 0 ? i - 1 : 0; i < m_mftRuns.size(); ++i) {
        const Run& r = m_mftRuns[i];
        const std::int64_t pos = m_mftRunStarts[i];  // byte position in the MFT where the run begins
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
    }
    if (static_cast<std::int64_t>(out.size()) < m_recSize)
        return std::nullopt;
    return out;
}

std::optional<Bytes> NTFSLister::readAttributeList(const Rec& rec)
{
    if (rec.attrList)
        return rec.attrList;
    Bytes list;
    for (const Run& r : rec.attrListRuns) {
        if (!spendListBudget(r.len))
            return std::nullopt;
        Bytes piece = r.sparse ? Bytes(std::size_t(r.len), 0) : m_f->readUncached(r.off, r.len);
        piece.resize(std::size_t(r.len));
        list.insert(list.end(), piece.begin(), piece.end());
    }
    return list;
}

NTFSLister::Resolved NTFSLister::followAttributeList(std::uint64_t number, Rec& rec)
{
    auto list = readAttributeList(rec);
    if (!list || list->empty())
        return {false};
    std::set<std::uint64_t> dataRecords, nameRecords;
    for (std::size_t p = 0; p + 26 <= list->size();) {
        std::uint32_t type = readLE32(*list, std::int64_t(p));
        std::size_t len = readLE16(*list, std::int64_t(p) + 4);
        if (len < 26 || len > list->size() - p)
            break;
        std::uint64_t ref = readLE64(*list, std::int64_t(p) + 16) & kRecordMask;
        if (type == 0x80 && (*list)[p + 6] == 0)
            dataRecords.insert(ref);
        else if (type == 0x30)
            nameRecords.insert(ref);
        p += len;
    }
    bool complete = true;
    std::vector<DataExtent> extents;
    std::size_t held = 0;
    for (std::uint64_t ref : dataRecords) {
        if (held > kMaxHeldExtentBytes) {
            complete = false;
            break;
        }
        std::optional<Rec> other;
        if (ref != number) {
            other = extensionRecord(number, ref);
            if (!other) {
                complete = false;
                continue;
            }
        }
        std::vector<DataExtent>& pieces = other ? other->extents : rec.extents;
        for (const DataExtent& e : pieces)
            held += sizeof(DataExtent) + e.pairs.capacity() + (e.resident ? e.resident->capacity() : 0);
        std::move(pieces.begin(), pieces.end(), std::back_inserter(extents));
    }
    takeListedNames(number, rec, nameRecords);
    if (dataRecords.empty())
        return {complete && (rec.resident || !rec.runs.empty())};
    return joinExtents(rec, extents, complete);
}

std::optional<NTFSLister::Rec> NTFSLister::extensionRecord(std::uint64_t number, std::uint64_t ref)
{
    auto bytes = readRecord(ref);
    auto other = bytes ? parseRecord(std::move(*bytes)) : std::nullopt;
    if (!other || other->baseRecord != number)
        return std::nullopt;
    return other;
}

// Names kept only in extension records: the best one, with its time.
void NTFSLister::takeListedNames(std::uint64_t number, Rec& rec, const std::set<std::uint64_t>& refs)
{
    for (std::uint64_t ref : refs) {
        if (ref == number)
            continue;
        auto other = extensionRecord(number, ref);
        if (!other || !other->name)
            continue;
        if (!rec.name || nameRank(other->name->ns) > nameRank(rec.name->ns)) {
            rec.name = other->name;
            rec.modified = other->modified;
        }
    }
}

// The data's runs from its pieces in VCN order; the running total keeps this
// linear in the number of pieces, which a hostile list makes hundreds of
// thousands.
NTFSLister::Resolved NTFSLister::joinExtents(Rec& rec, std::vector<DataExtent>& extents, bool complete) const
{
    std::stable_sort(extents.begin(), extents.end(),
                     [](const DataExtent& a, const DataExtent& b) { return a.lowVcn < b.lowVcn; });
    if (extents.empty() || extents.front().lowVcn != 0)
        return {false};
    const DataExtent& head = extents.front();
    rec.hasData = true;
    rec.special = head.special;
    rec.size = head.realSize;
    rec.runs.clear();
    // Resident data is whole in one piece: any other piece is damage.
    if (head.resident) {
        rec.resident = head.resident;
        return {complete && extents.size() == 1};
    }
    rec.resident.reset();
    rec.initializedSize = head.initializedSize;
    std::int64_t have = 0;
    std::uint64_t nextVcn = 0;
    for (const DataExtent& e : extents) {
        if (e.resident || e.lowVcn != nextVcn || e.highVcn < e.lowVcn) {
            complete = false;
            break;
        }
        for (const Run& r : extentRuns(e, rec.size - have)) {
            rec.runs.push_back(r);
            have += r.len;
        }
        nextVcn = e.highVcn + 1;
    }
    return {complete && have >= rec.size};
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

void NTFSLister::listCandidates()
{
    while (!m_candidates.empty()) {
        if (m_control->cancelCheck() || m_sink->full())
            return;
        Candidate c = std::move(m_candidates.front());
        m_candidates.pop_front();
        listCandidate(c);
    }
}

// Follows a held record's attribute list into the candidate; false when
// nothing of the file can be listed.
bool NTFSLister::resolveList(Candidate& c, std::string& note)
{
    Rec& rec = *c.listed;
    bool complete = followAttributeList(c.number, rec).complete;
    if (!complete && (rec.resident || !rec.runs.empty())) {
        ++m_incompleteList;
        note = pickText(m_german, "The attribute list could not be followed completely; the data may be incomplete.",
                        "Die Attributliste ließ sich nicht vollständig verfolgen; die Daten sind vielleicht "
                        "unvollständig.");
    }
    if (rec.special) {
        ++m_skippedSpecial;
        return false;
    }
    if (rec.size < 1 || (!rec.resident && rec.runs.empty())) {
        if (!complete && rec.size < 1)
            ++m_damage.listSkipped;
        else if (rec.size >= 1)
            ++m_skippedList;
        return false;
    }
    c.name = std::move(rec.name);
    c.modified = rec.modified;
    c.size = rec.size;
    c.initializedSize = rec.initializedSize;
    c.runs = std::move(rec.runs);
    c.resident = std::move(rec.resident);
    c.listed.reset();
    return true;
}

void NTFSLister::listCandidate(Candidate& c)
{
    std::string note;
    if (c.listed && !resolveList(c, note))
        return;
    if (c.resident) {
        c.runs.clear();
    } else if (c.initializedSize >= 0 && c.initializedSize < c.size) {
        c.runs = zeroPastInitialized(c.runs, c.initializedSize);
    }
    if (c.fixupMismatch) {
        ++m_damage.fixupMismatch;
        addNote(note, pickText(m_german, "The MFT record is damaged (its fixup values do not match).",
                               "Der MFT-Satz ist beschädigt (seine Fixup-Werte passen nicht)."));
    }
    if (c.secondData) {
        ++m_damage.secondData;
        addNote(note, pickText(m_german, "The MFT record holds a second data attribute; the first one was used.",
                               "Der MFT-Satz enthält ein zweites Datenattribut; das erste wurde verwendet."));
    }
    if (c.runsShort && !c.resident) {
        ++m_damage.runsShort;
        addNote(note, pickText(m_german, "The run list ends before the end of the file; the rest is missing.",
                               "Die Run-Liste endet vor dem Ende der Datei; der Rest fehlt."));
    }
    if (!c.resident && cutAtImageEnd(c.runs, m_f->size()) && note.empty())
        note = imageEndsNote(m_german);
    if (!c.name) {
        auto known = m_names.find(c.number);
        if (known != m_names.end())
            c.name = known->second;
    }
    RecoverableFile file;
    file.name = c.name ? c.name->name
                       : std::string(pickText(m_german, "[MFT record ", "[MFT-Satz ")) + std::to_string(c.number) + "]";
    file.modified = ntfsTimestamp(c.modified);
    bool pathCut = false;
    file.path = folderPath(c.name ? c.name->parent : kRootRecord, pathCut);
    m_damage.pathsCut += pathCut ? 1 : 0;
    file.size = c.size;
    file.deleted = c.deleted;
    file.runs = std::move(c.runs);
    file.resident = std::move(c.resident);
    file.note = std::move(note);
    m_sink->add(std::move(file));
}

std::string NTFSLister::folderPath(std::uint64_t parent, bool& cut) const
{
    cut = false;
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
        if (up == p || up == kRootRecord)
            break;
        if (names.size() >= kMaxFolderNames) {
            cut = true;
            break;
        }
        p = up;
    }
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + *it;
    return path;
}

}  // namespace halvora::analysis
