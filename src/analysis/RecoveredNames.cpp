/*
 * Turns the folder paths and file names of an image into open folders and newly created files
 * below a destination. enterFolders() walks a path piece by piece, enterPiece() picks a component
 * for each and enterNamed() opens it relative to its parent's descriptor; createFile() then works
 * in the folder that comes out. Folders and files draw on the same number counters and look at
 * each other's given-out names, so the maps must live as long as the run.
 */
#include "analysis/RecoveredNames.h"

#include "analysis/RecoveredFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace halvora::analysis {

namespace {

// The NUL keeps the two parts apart: without it folder "a" with name "bc" and folder "ab" with
// name "c" would share a key.
std::string keyOf(const std::string& folder, const std::string& name)
{
    std::string key = folder;
    key += '\0';
    key += name;
    return key;
}

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder + "/" + name;
}

std::string numbered(const std::string& base, int n)
{
    return n == 1 ? base : RecoveredFileWriter::candidateName(base, n);
}

enum class Entry { Entered, NotAFolder, Link, Failed };

// Opens (making it when missing) the folder `name` in `parent`, refusing
// links; tells what stands in the way when it is no folder.
Entry enterOne(int parent, const std::string& name, platform::UniqueFd& fd, int& error)
{
    // An existing entry of any type passes here; the open below decides whether it is a folder
    // that may be entered.
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
        error = errno;
        return Entry::Failed;
    }
    fd = platform::UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        return Entry::Entered;
    // Kept before fstatat can overwrite errno. The open fails for links and plain files alike, so
    // the entry's own type has to tell them apart.
    error = errno;
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Entry::Failed;
    if (S_ISLNK(st.st_mode))
        return Entry::Link;
    return S_ISDIR(st.st_mode) ? Entry::Failed : Entry::NotAFolder;
}

}  // namespace

RecoveredNames::RecoveredNames(CreateNew createNew) : m_createNew(std::move(createNew))
{
    if (!m_createNew)
        m_createNew = [](int folder, const std::string& name, int& error) {
            return OutFile::createNew(folder, name, error);
        };
}

RecoveredNames::Folder RecoveredNames::enterFolders(int destination, const std::string& path)
{
    Folder folder;
    // The result owns a duplicate, so an empty path also gives a usable folder and the caller's
    // descriptor stays the caller's.
    folder.fd = platform::UniqueFd(::fcntl(destination, F_DUPFD_CLOEXEC, 0));
    if (!folder.fd) {
        folder.failure = {RecoveryFailure::Kind::DestinationUnusable, {}, errno};
        return folder;
    }
    std::size_t from = 0;
    // "a//b" gives "a", an empty piece and "b"; a trailing slash gives one last empty piece at
    // from == path.size().
    while (from <= path.size()) {
        const std::size_t slash = std::min(path.find('/', from), path.size());
        const std::string piece = path.substr(from, slash - from);
        from = slash + 1;
        if (piece.empty())
            continue;
        auto entered = enterPiece(folder, piece);
        if (entered.failure)
            return entered;
        folder = std::move(entered);
    }
    return folder;
}

RecoveredNames::Folder RecoveredNames::enterNamed(const Folder& parent, const std::string& name)
{
    using Kind = RecoveryFailure::Kind;
    Folder child;
    child.relative = joined(parent.relative, name);
    int error = 0;
    switch (enterOne(parent.fd.get(), name, child.fd, error)) {
    case Entry::Entered:
        break;
    case Entry::NotAFolder:
        child.failure = {Kind::FileInTheWay, child.relative, 0};
        break;
    case Entry::Link:
        child.failure = {Kind::LinkInTheWay, child.relative, 0};
        break;
    case Entry::Failed:
        child.failure = {Kind::FolderUnmakeable, child.relative, error};
        break;
    }
    return child;
}

RecoveredNames::Folder RecoveredNames::enterPiece(const Folder& parent, const std::string& piece)
{
    const std::string pieceKey = keyOf(parent.relative, piece);
    if (auto known = m_folderOf.find(pieceKey); known != m_folderOf.end())
        return enterNamed(parent, known->second);
    const std::string component = RecoveredFileWriter::componentName(piece);
    // A reference into the map, so each step of the loop is remembered for the next call. If "."
    // and ".." both become "_", the first takes "_" and leaves 2 here, and the second starts at "_
    // (2)".
    int& next = m_nextNumber.try_emplace(keyOf(parent.relative, component), 1).first->second;
    for (; next <= kMaxNumber; ++next) {
        const std::string name = numbered(component, next);
        const std::string nameKey = keyOf(parent.relative, name);
        // The counter belongs to one base only: a file whose own base is "a (2)" does not move the
        // counter of "a", so the name itself must be looked up.
        if (m_pieceOf.contains(nameKey) || m_files.contains(nameKey))
            continue;  // given out by this run to another image folder or a file
        Folder child = enterNamed(parent, name);
        // A failure records nothing and leaves the number as it is, so the next file of this
        // folder tries the same name again.
        if (!child.failure) {
            m_folderOf[pieceKey] = name;
            m_pieceOf[nameKey] = piece;
            ++next;
        }
        return child;
    }
    Folder none;
    none.failure = {RecoveryFailure::Kind::NoFreeName, joined(parent.relative, component), 0};
    return none;
}

RecoveredNames::File RecoveredNames::createFile(const Folder& folder, const std::string& base)
{
    int& next = m_nextNumber.try_emplace(keyOf(folder.relative, base), 1).first->second;
    for (; next <= kMaxNumber; ++next) {
        const std::string name = numbered(base, next);
        const std::string nameKey = keyOf(folder.relative, name);
        if (m_pieceOf.contains(nameKey))
            continue;  // a folder of this run
        int error = 0;
        std::optional<OutFile> out = m_createNew(folder.fd.get(), name, error);
        if (out) {
            ++next;
            m_files.insert(nameKey);
            return {std::move(out), name, {}};
        }
        // Only a taken name is worth another number. With "a.txt" and "a (2).txt" present, the
        // file becomes "a (3).txt" and the next one starts at 4.
        if (error != EEXIST)
            return {std::nullopt, name, {RecoveryFailure::Kind::FileUncreatable, joined(folder.relative, name), error}};
    }
    return {std::nullopt, base, {RecoveryFailure::Kind::NoFreeName, joined(folder.relative, base), 0}};
}

}  // namespace halvora::analysis
