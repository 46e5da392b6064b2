#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/Bytes.h"
#include "analysis/Run.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace halvora::analysis {

class EntrySink;
class JobControl;
class RawFile;

// "yyyy-MM-dd HH:mm" in the local time zone from a FILETIME; empty below 1.
std::string ntfsTimestamp(std::int64_t filetime);

// Lists the files of an NTFS volume from its MFT alone (no folder indexes):
// paths come from the parent references of the file names. The image, sink
// and token belong to the caller and must outlive the lister.
class NTFSLister {
public:
    struct NameInfo {
        std::string name;
        std::uint64_t parent = 0;  // record number of the parent folder
        int ns = 0;                // 0 POSIX, 1 Win32, 2 DOS, 3 Win32 and DOS
    };

    // One piece of the unnamed data attribute as one record holds it.
    struct DataExtent {
        std::uint64_t lowVcn = 0;
        std::uint64_t highVcn = 0;
        std::int64_t realSize = 0;         // meaningful in the first extent only
        std::int64_t initializedSize = 0;  // the same
        std::vector<std::uint8_t> pairs;   // mapping pairs
        std::optional<Bytes> resident;
        bool special = false;  // compressed or encrypted
    };

    struct Rec {
        bool inUse = false;
        bool isDir = false;
        std::optional<NameInfo> name;
        std::int64_t modified = 0;  // FILETIME of the chosen name
        std::int64_t size = -1;
        std::vector<Run> runs;
        std::optional<Bytes> resident;
        bool special = false;
        bool hasList = false;
        bool hasData = false;
        std::uint64_t baseRecord = 0;  // non-zero in an extension record
        std::int64_t initializedSize = -1;
        std::vector<DataExtent> extents;  // every unnamed data attribute found
        std::optional<Bytes> attrList;    // resident attribute list value
        std::vector<Run> attrListRuns;    // or where a non-resident one lies
        // Damage seen while parsing, each counted in the listing's notes.
        bool fixupMismatch = false;       // a sector's trailer is not the update sequence number
        bool residentPastRecord = false;  // resident data said to reach past its attribute
        bool runsShort = false;           // the mapping pairs end or break before the data's size
        bool secondData = false;          // another unnamed data attribute claims the start of the data
    };

    static std::optional<NTFSLister> open(RawFile& image, std::int64_t volumeOffset, EntrySink& sink,
                                          const JobControl& control, bool includeExisting, bool german);

    std::int64_t clusterSize() const { return m_clusterSize; }
    std::int64_t recordSize() const { return m_recSize; }

    // Mapping pairs to runs, all together at most `wanted` bytes. `complete`
    // is false when the pairs end, or break at a bad pair (a length field
    // of 0 or more than 8 bytes, a pair past the array, a cluster before the
    // volume or past the offset range), before `wanted` bytes.
    struct DecodedRuns {
        std::vector<Run> runs;
        bool complete = false;
    };
    DecodedRuns decodeRunList(ByteView pairs, std::int64_t wanted) const;
    std::vector<Run> decodeRuns(ByteView pairs, std::int64_t wanted) const { return decodeRunList(pairs, wanted).runs; }
    // None when the record does not begin with "FILE".
    std::optional<Rec> parseRecord(Bytes record) const;

    void run(const std::function<void(std::int64_t)>& progress);

private:
    NTFSLister() = default;

    // A file held until the whole table is read, since the folders its path
    // names may lie later in the table. Only what listing it needs is kept:
    // at the entry cap these make up most of the listing's memory.
    struct Candidate {
        std::uint64_t number = 0;
        std::optional<NameInfo> name;
        std::int64_t modified = 0;  // FILETIME
        std::int64_t size = -1;
        std::int64_t initializedSize = -1;
        std::vector<Run> runs;
        std::optional<Bytes> resident;
        bool deleted = false;
        bool fixupMismatch = false;
        bool runsShort = false;
        bool secondData = false;
        // Only a record with an attribute list keeps its whole parse, which
        // following the list needs.
        std::unique_ptr<Rec> listed;
    };
    struct Resolved {
        bool complete = true;
    };
    // Damage counts over the whole table, each given as a listing note.
    struct Damage {
        long fixupMismatch = 0;
        long residentPastRecord = 0;
        long runsSkipped = 0;
        long runsShort = 0;
        long secondData = 0;
        long listSkipped = 0;
        long namesDropped = 0;
        long pathsCut = 0;
        long candidatesDropped = 0;
    };

    // Parts of parseRecord, one per attribute type; `started` tells whether
    // an earlier data attribute of the record claimed the data's start.
    void takeData(Rec& rec, ByteView attr, bool& started) const;
    void takeName(Rec& rec, ByteView record, std::size_t valueAt) const;
    void takeList(Rec& rec, ByteView attr) const;

    bool readMft(const std::function<void(std::int64_t)>& progress);
    void takeRecord(std::uint64_t number, Rec rec);
    std::optional<Candidate> candidateOf(std::uint64_t number, Rec rec);
    static std::size_t heldBytes(const Candidate& c);
    void listCandidates();
    void listCandidate(Candidate& c);
    bool resolveList(Candidate& c, std::string& note);
    void addNotes();
    Resolved followAttributeList(std::uint64_t number, Rec& rec);
    std::optional<Bytes> readAttributeList(const Rec& rec);
    // The record `ref` when it is an extension record of `number`.
    std::optional<Rec> extensionRecord(std::uint64_t number, std::uint64_t ref);
    void takeListedNames(std::uint64_t number, Rec& rec, const std::set<std::uint64_t>& refs);
    Resolved joinExtents(Rec& rec, std::vector<DataExtent>& extents, bool complete) const;
    std::optional<Bytes> readRecord(std::uint64_t number);
    // False, and nothing spent, when the listing's budget for attribute
    // lists and extension records cannot pay `bytes`.
    bool spendListBudget(std::int64_t bytes);
    std::vector<Run> extentRuns(const DataExtent& extent, std::int64_t size) const;
    // The folders from the root down to `parent`; `cut` tells when the
    // walk stopped at kMaxFolderNames (a deep tree or a loop).
    std::string folderPath(std::uint64_t parent, bool& cut) const;
    void rememberName(std::uint64_t number, const NameInfo& info);

    RawFile* m_f = nullptr;
    EntrySink* m_sink = nullptr;
    const JobControl* m_control = nullptr;
    bool m_includeExisting = false;
    bool m_german = false;
    std::int64_t m_base = 0;
    std::int64_t m_clusterSize = 0;
    std::int64_t m_recSize = 0;
    std::int64_t m_mftLCN = 0;
    std::vector<Run> m_mftRuns;
    std::vector<std::int64_t> m_mftRunStarts;  // where each run begins in the table
    int m_skippedSpecial = 0;
    int m_skippedList = 0;
    int m_incompleteList = 0;
    Damage m_damage;
    std::int64_t m_recordsRead = 0;
    // A deque, released from the front while the files go to the sink, so
    // that the held files and the listed ones are not both whole at once.
    std::deque<Candidate> m_candidates;
    std::size_t m_candidateBytes = 0;
    std::int64_t m_listBudget = 0;
    // The names of folders (and of base records named in their extension
    // records), the only ones a path needs; at most kMaxNameBytes of them.
    std::unordered_map<std::uint64_t, NameInfo> m_names;
    std::size_t m_nameBytes = 0;
};

}  // namespace halvora::analysis
