/*
 * Runs The Sleuth Kit's fls and icat on a disk image to get a reference for the listings under
 * test. flsFiles parses the output into OracleEntry values, and listingDifferences matches them
 * with our entries through text keys; both sides build these with keyText and the same folding, or
 * equal files would not meet. Images come from fixtureImage, which keeps paths and failures in one
 * Fixtures object for the whole process; fixtureError reads what that call stored, so it has to
 * come after it.
 */
#include "SleuthKitOracle.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

namespace halvora::test {

namespace {

std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(s);
    while (std::getline(in, piece, sep))
        out.push_back(piece);
    // getline gives no last piece after a closing separator, so it is added here: "a|b|" becomes
    // "a", "b" and "". Without it the fields that flsFiles counts from the end would shift.
    if (!s.empty() && s.back() == sep)
        out.emplace_back();
    return out;
}

bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool isSystemPath(const std::string& path)
{
    for (const auto& part : split(path, '/'))
        if (!part.empty() && part[0] == '$')
            return true;
    // fls -m also lists each NTFS file-name attribute as a pseudo file.
    return path.find("(Volume Label Entry)") != std::string::npos || endsWith(path, " ($FILE_NAME)");
}

std::string folded(std::string s, bool fold)
{
    // tolower is undefined for negative values, hence the unsigned char in the lambda. Bytes are
    // folded one by one, not whole UTF-8 characters.
    if (fold)
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string keyText(const std::string& path, std::int64_t size, bool deleted)
{
    return path + " | " + std::to_string(size) + (deleted ? " | deleted" : " | present");
}

struct Fixtures {
    TempDir dir;
    std::map<std::string, std::string> built;
    std::map<std::string, std::string> errors;
};

Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

}  // namespace

std::optional<std::vector<OracleEntry>> flsFiles(const std::string& image, std::int64_t offsetSectors)
{
    // timeout stops a hung fls after 60 seconds with a non-zero exit code, so that case gives
    // nullopt too.
    auto r = runProcess({"timeout", "60", "fls", "-r", "-p", "-m", "", "-o", std::to_string(offsetSectors), image});
    if (r.exitCode != 0)
        return std::nullopt;
    std::vector<OracleEntry> out;
    for (const auto& line : split(r.out, '\n')) {
        auto f = split(line, '|');
        if (f.size() < 11)
            continue;
        // A body line has 11 fields, the name second. A name may itself hold "|", so the fields
        // behind it are counted from the end: with one "|" in the name n is 12, pieces 1 and 2 are
        // joined again and the inode is f[3].
        std::size_t n = f.size();
        std::string name;
        for (std::size_t i = 1; i + 9 < n; ++i)
            name += (i > 1 ? "|" : "") + f[i];
        // The mode looks like "r/rrwxrwxrwx": the type from the name entry, a slash, then the type
        // from the metadata, which decides here.
        const std::string& mode = f[n - 8];
        if (mode.size() < 3 || mode[2] != 'r')
            continue;
        OracleEntry e;
        // These tails must go before isSystemPath runs, as it looks for " ($FILE_NAME)" at the
        // very end.
        for (const char* tail : {" (deleted)", " (deleted-realloc)"}) {
            if (endsWith(name, tail)) {
                name.resize(name.size() - std::string(tail).size());
                e.deleted = true;
            }
        }
        e.path = !name.empty() && name[0] == '/' ? name.substr(1) : name;
        e.size = std::stoll(f[n - 5]);
        e.inode = f[n - 9];
        if (e.size > 0 && !isSystemPath(e.path))
            out.push_back(e);
    }
    return out;
}

std::optional<std::string> icatBytes(const std::string& image, const std::string& inode, std::int64_t offsetSectors)
{
    auto r = runProcess({"timeout", "60", "icat", "-o", std::to_string(offsetSectors), image, inode});
    if (r.exitCode != 0)
        return std::nullopt;
    return r.out;
}

std::string fullPath(const analysis::RecoverableFile& file)
{
    return file.path.empty() ? file.name : file.path + "/" + file.name;
}

std::string listingDifferences(const analysis::FileListing& ours, const std::vector<OracleEntry>& oracle, bool foldCase,
                               const std::set<std::string>& ignored)
{
    std::map<std::string, std::set<std::string>> inodeKeys;  // inode -> its keys
    std::map<std::string, std::string> keyInode;
    for (const auto& e : oracle) {
        // Compared before folding, so an ignored path needs the exact case even when foldCase is
        // set.
        if (ignored.count(e.path))
            continue;
        std::string key = keyText(folded(e.path, foldCase), e.size, e.deleted);
        inodeKeys[e.inode].insert(key);
        keyInode[key] = e.inode;
    }
    std::ostringstream diff;
    std::set<std::string> matched;
    for (const auto& f : ours.entries) {
        if (ignored.count(fullPath(f)))
            continue;
        std::string key = keyText(folded(fullPath(f), foldCase), f.size, f.deleted);
        // Hard links share an inode: if inode 64 has the names "a" and "b", our listing may hold
        // either. If it holds both, the second insert into `matched` fails and the entry is
        // reported as listed twice.
        auto it = keyInode.find(key);
        if (it == keyInode.end())
            diff << "only in our listing: " << key << "\n";
        else if (!matched.insert(it->second).second)
            diff << "listed twice (inode " << it->second << "): " << key << "\n";
    }
    for (const auto& [inode, keys] : inodeKeys)
        if (!matched.count(inode))
            diff << "only in fls: " << *keys.begin() << " (inode " << inode << ")\n";
    return diff.str();
}

std::string fixtureImage(const std::string& script, const std::vector<std::string>& args, const std::string& name)
{
    auto& f = fixtures();
    // The name alone is the cache key: a later call with the same name gets the first image,
    // whatever its script and arguments.
    if (auto it = f.built.find(name); it != f.built.end())
        return it->second;
    std::string image = (f.dir.path() / name).string();
    std::vector<std::string> argv{std::string(HALVORA_SOURCE_DIR) + "/tests/analysis/fixtures/" + script, image};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = runProcess(argv, std::chrono::seconds(120));
    if (r.exitCode != 0) {
        f.errors[name] = script + " failed (exit " + std::to_string(r.exitCode) + "): " + r.err;
        image.clear();
    }
    // A failure is stored as well, as an empty path, so the script is not run again for later
    // tests.
    f.built[name] = image;
    return image;
}

std::string fixtureError(const std::string& name)
{
    auto it = fixtures().errors.find(name);
    return it == fixtures().errors.end() ? std::string() : it->second;
}

}  // namespace halvora::test
