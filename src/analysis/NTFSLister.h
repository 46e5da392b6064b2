#pragma once

#include "analysis/ByteReaders.h"
#include "analysis/Bytes.h"
#include "analysis/Run.h"

#include <cstdint>
#include <functional>
#include <optional>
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
        std::string modified;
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
    };

    static std::optional<NTFSLister> open(RawFile& image, std::int64_t volumeOffset, EntrySink& sink,
                                          const JobControl& control, bool includeExisting, bool german);

    std::int64_t clusterSize() const { return m_clusterSize; }
    std::int64_t recordSize() const { return m_recSize; }

    // Mapping pairs to runs, all together at most `wanted` bytes.
    std::vector<Run> decodeRuns(ByteView pairs, std::int64_t wanted) const;
    // None when the record does not begin with "FILE".
    std::optional<Rec> parseRecord(Bytes record) const;

    void run(const std::function<void(std::int64_t)>& progress);

private:
    NTFSLister() = default;

    struct Candidate {
        std::uint64_t number = 0;
        Rec rec;
    };
    struct Resolved {
        bool complete = true;
    };

    bool readMft(const std::function<void(std::int64_t)>& progress, std::vector<Candidate>& candidates);
    void takeRecord(std::uint64_t number, Rec rec, std::vector<Candidate>& candidates);
    void listCandidates(std::vector<Candidate>& candidates);
    Resolved followAttributeList(std::uint64_t number, Rec& rec);
    std::optional<Bytes> readRecord(std::uint64_t number);
    // False, and nothing spent, when the listing's budget for attribute
    // lists and extension records cannot pay `bytes`.
    bool spendListBudget(std::int64_t bytes);
    std::vector<Run> extentRuns(const DataExtent& extent, std::int64_t size) const;
    std::string folderPath(std::uint64_t parent) const;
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
    int m_skippedSpecial = 0;
    int m_skippedList = 0;
    int m_incompleteList = 0;
    std::int64_t m_recordsRead = 0;
    std::size_t m_candidateBytes = 0;
    std::int64_t m_listBudget = 0;
    std::unordered_map<std::uint64_t, NameInfo> m_names;
};

}  // namespace halvora::analysis
