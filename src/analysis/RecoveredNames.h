#pragma once

#include "analysis/OutFile.h"
#include "analysis/RecoveryFailure.h"
#include "platform/UniqueFd.h"

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace halvora::analysis {

// The names one recovery run gives out below its destination folder. It
// remembers the next free number per folder and name, so a folder full of
// same-named files costs a constant number of probes per file, and which
// image folder went where, so two image names that sanitise to the same
// component ("." and ".." become "_", as an empty name does) land in
// distinct folders and a file made by the run never blocks a folder of the
// same name. What stood in the destination before the run is never
// renamed around: a file or link there where a folder goes fails that
// folder's files with the reason. Not thread-safe: one run, one thread.
class RecoveredNames {
public:
    // Past this many taken names something is wrong with the folder; the
    // file fails rather than loop.
    static constexpr int kMaxNumber = 100000;

    // Creates `name` in the open folder (OutFile::createNew by default); a
    // test passes its own to count the probes.
    using CreateNew = std::function<std::optional<OutFile>(int folder, const std::string& name, int& error)>;
    explicit RecoveredNames(CreateNew createNew = {});

    struct Folder {
        platform::UniqueFd fd;
        std::string relative;  // the chosen components joined by "/", empty for the destination
        RecoveryFailure failure;
    };
    // Enters (making them when missing) the folders of `path` ("/"-separated
    // as the image names them, empty pieces dropped) below the open folder
    // `destination`, one sanitised component at a time, never following a
    // link.
    Folder enterFolders(int destination, const std::string& path);

    struct File {
        std::optional<OutFile> out;
        std::string name;
        RecoveryFailure failure;
    };
    // Creates a new file for `base` (an already sanitised component) in
    // `folder`: the base, else "base (n)" with the next number not yet
    // given out there, skipping whatever already stands in the way.
    File createFile(const Folder& folder, const std::string& base);

private:
    Folder enterPiece(const Folder& parent, const std::string& piece);
    Folder enterNamed(const Folder& parent, const std::string& name);

    CreateNew m_createNew;
    // folder + '\0' + base → the next number to try (1 is the base itself)
    std::unordered_map<std::string, int> m_nextNumber;
    // parent + '\0' + image piece → the component it went to
    std::unordered_map<std::string, std::string> m_folderOf;
    // parent + '\0' + component → the image piece whose folder it is
    std::unordered_map<std::string, std::string> m_pieceOf;
    // folder + '\0' + name of every file this run made
    std::unordered_set<std::string> m_files;
};

}  // namespace halvora::analysis
