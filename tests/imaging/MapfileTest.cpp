/*
 * Checks the text form of rescue maps in both directions, and the code that finds an interrupted
 * image by such a map. Most cases paint a BlockMap with setStatus or write map text by hand, pass
 * it through serialize, parseMapfile or readMapfile, and compare the resulting blocks and
 * position. Where ddrescue or ddrescuelog is installed, the real tools serve as a second opinion;
 * otherwise those tests skip. The ImageState tests build small map files with set modification
 * times, because the choice between several runs depends on them. No test relies on another: files
 * live in a TempDir of their own.
 */
#include "imaging/ImageState.h"
#include "imaging/Mapfile.h"
#include "platform/UniqueFd.h"

#include "support/RunProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/time.h>
#include <filesystem>
#include <random>
#include <regex>

namespace halvora::imaging {
namespace {

using test::TempDir;

// These lines carry no "# ", as serialize adds it. The layout test expects the first two in this
// order directly at the top of the text.
const std::vector<std::string> kHeader = {"Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)", "Source: /dev/sdb",
                                          "Size: 8192 bytes, sector size 512", "Fingerprint: abc123",
                                          "Time: 2026-03-01 14:05:09 +0000"};

std::string mapText(const std::string& blocks, const std::string& status = "0x00000000     ?               1")
{
    return "# current_pos  current_status  current_pass\n" + status + "\n#      pos        size  status\n" + blocks;
}

TEST(Mapfile, WritesTheDdrescueLayout)
{
    BlockMap map(1ULL << 30);
    EXPECT_EQ(map.serialize(0, '?', 1, {}),
              "# current_pos  current_status  current_pass\n"
              "0x00000000     ?               1\n"
              "#      pos        size  status\n"
              "0x00000000  0x40000000  ?\n");
    // A size that needs more than the eight padded hex digits: 2'000'000'000'000 is 0x1D1A94A2000.
    // Painting 0x10 bytes at 0x1000 leaves a tail that starts at 0x1010 and is 0x1D1A94A0FF0 long.
    BlockMap big(2'000'000'000'000ULL);
    big.setStatus(0x1000, 0x10, '+');
    std::string text = big.serialize(0xABC, '*', 3, kHeader);
    EXPECT_TRUE(text.starts_with("# Mapfile. Created by Halvora 1.1.0 (ddrescue-compatible)\n# Source: /dev/sdb\n"));
    // Short positions are padded to eight digits, so 0xABC becomes 0x00000ABC.
    EXPECT_NE(text.find("\n0x00000ABC     *               3\n"), std::string::npos);
    EXPECT_NE(text.find("\n0x00001010  0x1D1A94A0FF0  ?\n"), std::string::npos) << "11 hex digits, upper case";
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(Mapfile, ReaderRules)
{
    struct Row {
        const char* name;
        std::string text;
        std::uint64_t total;
        // Empty means that the reader must refuse the text; otherwise these are the blocks after
        // sorting and joining.
        std::optional<std::vector<MapBlock>> expected;
        std::uint64_t pos = 0;
    };
    using V = std::vector<MapBlock>;
    // A map is accepted only when its blocks, taken by position, cover 0 to total without gap or
    // overlap. 0x1E00 is 7680, which leaves 512 of 8192 bytes uncovered, so the whole text is
    // refused. Neighbours are joined after a foreign status has become '?', which is why F at 0
    // and ? at 0x1000 give one block of 8192. The sizes 0xFFFFFFFFFFFFFFFF and 1 add up to 0 in 64
    // bits, so that row catches sums that wrap. A bad current position does not refuse the map: it
    // is capped at total or read as 0.
    const Row rows[] = {
        {"plain", mapText("0x0  0x1000  +\n0x1000  0x1000  ?\n"), 8192, V{{0, 4096, '+'}, {4096, 4096, '?'}}},
        {"status line with two fields", "0x0 ?\n0x0 0x2000 +\n", 8192, std::nullopt},
        {"missing status line", "# only comments\n", 8192, std::nullopt},
        {"no blocks", mapText(""), 8192, std::nullopt},
        {"no blocks for size 0", mapText(""), 0, std::nullopt},
        {"two-character status", mapText("0x0 0x2000 ++\n"), 8192, std::nullopt},
        {"foreign status reads as non-tried", mapText("0x0 0x1000 F\n0x1000 0x1000 ?\n"), 8192, V{{0, 8192, '?'}}},
        {"out of order but tiling", mapText("0x1000 0x1000 -\n0x0 0x1000 +\n"), 8192,
         V{{0, 4096, '+'}, {4096, 4096, '-'}}},
        {"zero-size block ignored", mapText("0x0 0x1000 +\n0x1000 0x0 -\n0x1000 0x1000 *\n"), 8192,
         V{{0, 4096, '+'}, {4096, 4096, '*'}}},
        {"512 bytes short", mapText("0x0 0x1E00 +\n"), 8192, std::nullopt},
        {"gap", mapText("0x0 0x800 +\n0x1000 0x1000 +\n"), 8192, std::nullopt},
        {"overlap", mapText("0x0 0x1800 +\n0x1000 0x1000 +\n"), 8192, std::nullopt},
        {"beyond the end", mapText("0x0 0xFFFFFFFFFFFFFFFF +\n0x1 0x1 +\n"), 8192, std::nullopt},
        {"position capped at total", mapText("0x0 0x2000 +\n", "0x99999999 + 1"), 8192, V{{0, 8192, '+'}}, 8192},
        {"unreadable position is 0", mapText("0x0 0x2000 +\n", "zz + 1"), 8192, V{{0, 8192, '+'}}, 0},
        {"CRLF line ends", "# c\r\n0x10 ? 1\r\n0x0 0x2000 /\r\n", 8192, V{{0, 8192, '/'}}, 16},
        {"comment between blocks, tabs, extra fields", mapText("0x0\t0x1000\t+ extra\n# note\n  0x1000 0x1000 -  \n"),
         8192, V{{0, 4096, '+'}, {4096, 4096, '-'}}},
        {"equal neighbours joined", mapText("0x0 0x1000 +\n0x1000 0x1000 +\n"), 8192, V{{0, 8192, '+'}}},
        {"bad number", mapText("0x0 0x10g0 +\n"), 8192, std::nullopt},
    };
    TempDir dir;
    // The file reader, fed in pieces from a descriptor, keeps every rule.
    auto fromFile = [&](const std::string& text, std::uint64_t total, MapfileError* err, std::string* fp = nullptr) {
        test::writeFile(dir.path() / "map", text);
        // The descriptor closes when the lambda returns, so the next row can overwrite the same
        // file with nothing left open.
        platform::UniqueFd fd(::open((dir.path() / "map").c_str(), O_RDONLY | O_CLOEXEC));
        EXPECT_TRUE(fd);
        return readMapfile(fd.get(), total, fp, err);
    };
    for (const auto& row : rows) {
        MapfileError err;
        auto parsed = parseMapfile(row.text, row.total, &err);
        auto streamed = fromFile(row.text, row.total, &err);
        // Both results must agree with the row before the block below dereferences them; it tests
        // only parsed, so streamed relies on these two assertions.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value()) << row.name << ": " << err.message;
        ASSERT_EQ(streamed.has_value(), row.expected.has_value()) << row.name << " (from the file): " << err.message;
        if (parsed) {
            EXPECT_EQ(parsed->map.blocks(), *row.expected) << row.name;
            EXPECT_EQ(parsed->currentPos, row.pos) << row.name;
            EXPECT_EQ(streamed->map.blocks(), *row.expected) << row.name << " (from the file)";
            EXPECT_EQ(streamed->currentPos, row.pos) << row.name << " (from the file)";
        }
    }
    // Only the file reader meets these: lines longer than any mapfile line,
    // bytes that are no UTF-8, and a megabyte of comments before the blocks
    // (read in many pieces, lines cut across them).
    std::string padded = "# Fingerprint: abc-1\n";
    // Each filler line is 100 bytes, which does not divide a power of two, so reads of such a size
    // end in the middle of lines. The fingerprint stands before the filler because it is only
    // looked for in the first twelve lines.
    while (padded.size() < (1 << 20))
        padded += "# " + std::string(97, 'p') + "\n";
    padded += mapText("0x0 0x2000 +\n");
    std::string fp;
    auto big = fromFile(padded, 8192, nullptr, &fp);
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->map.blocks(), (std::vector<MapBlock>{{0, 8192, '+'}}));
    EXPECT_EQ(fp, "abc-1");
    // The limit holds for comments too: this one is 5002 bytes long and is refused although a
    // valid map follows it.
    MapfileError longLine;
    EXPECT_FALSE(fromFile("# " + std::string(5000, 'x') + "\n" + mapText("0x0 0x2000 +\n"), 8192, &longLine));
    EXPECT_NE(longLine.message.find("longer than 4096"), std::string::npos) << longLine.message;
    MapfileError notUtf8;
    // The bytes 0xFF and 0xFE occur nowhere in UTF-8. Even inside a comment they make the reader
    // refuse the file.
    EXPECT_FALSE(fromFile("# \xff\xfe\n" + mapText("0x0 0x2000 +\n"), 8192, &notUtf8));
    EXPECT_EQ(notUtf8.message, "not UTF-8");
    MapfileError err;
    parseMapfile(mapText("0x0 0x1000 +\n0x1000 0x10 XY\n"), 8192, &err);
    EXPECT_EQ(err.line, 5u) << "the error names the line it stands on";
}

TEST(Mapfile, Numbers)
{
    // Numbers are hexadecimal with or without the prefix, so "100" is 256. One sign is allowed,
    // but a minus only before zero. The whole text must be used up, hence the refusal of a
    // trailing blank, and 17 digits no longer fit into 64 bits.
    const std::pair<const char*, std::optional<std::uint64_t>> rows[] = {
        {"0x10", 16},
        {"0X10", 16},
        {"100", 256},
        {"+ff", 255},
        {"-0", 0},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"10000000000000000", std::nullopt},
        {"12 ", std::nullopt},
        {"0x1g", std::nullopt},
        {"++1", std::nullopt},
    };
    for (auto [text, expected] : rows)
        EXPECT_EQ(parseMapNumber(text), expected) << '"' << text << '"';
}

TEST(Mapfile, FingerprintFromTheFirstTwelveLines)
{
    // The blank line does not end the search, and blanks around the value are dropped.
    std::string text = "# a\n\n# Fingerprint:   f00d  \n";
    EXPECT_EQ(mapfileFingerprint(text), "f00d");
    std::string late;
    for (int i = 0; i < 12; ++i)
        late += "# line\n";
    EXPECT_EQ(mapfileFingerprint(late + "# Fingerprint: x\n"), "");
}

// ddrescuelog -t prints each status as "<n> <unit>, in <k> area(s)" with SI
// units; our byte totals must agree at that precision, the area counts exactly.
void expectSameTotals(const std::string& summary, const BlockMap& map)
{
    const std::pair<const char*, char> names[] = {
        {"non-tried", '?'}, {"rescued", '+'}, {"non-trimmed", '*'}, {"non-scraped", '/'}, {"bad-sector", '-'}};
    for (auto [name, st] : names) {
        // The match points into summary instead of copying it, so summary has to outlive m.
        std::smatch m;
        std::regex line(std::string(name) + R"(:\s+(\d+) (B|kB|MB|GB),\s+in\s+(\d+) area)");
        ASSERT_TRUE(std::regex_search(summary, m, line)) << name << " missing in:\n" << summary;
        const std::uint64_t unit = m[2] == "B" ? 1 : m[2] == "kB" ? 1000 : m[2] == "MB" ? 1000000 : 1000000000;
        const std::uint64_t ours = map.bytesWithStatus(st);
        const std::uint64_t shown = std::stoull(m[1]);
        // Allows a difference of one unit either way, whichever way the tool rounds: 65536 bytes
        // are 65 whole kB here, and a shown 64, 65 or 66 passes. Both checks add 1 instead of
        // subtracting, since 0 - 1 would wrap in unsigned numbers.
        EXPECT_LE(ours / unit, shown + 1) << name;
        EXPECT_GE(ours / unit + 1, shown) << name;
        EXPECT_EQ(std::stoull(m[3]), map.blocksWithStatus(st).size()) << name << " areas";
    }
}

// Random maps on 512-byte sectors: our text must read back identically, and
// GNU ddrescuelog must list exactly our sectors of every status.
TEST(Mapfile, RoundTripAndDdrescueAgree)
{
    if (!test::haveProgram("ddrescuelog"))
        GTEST_SKIP() << "ddrescuelog (Debian gddrescue) is not installed";
    TempDir dir;
    // The fixed seed gives the same maps in every run, so a failing round can be repeated.
    std::mt19937_64 rng(7);
    for (int round = 0; round < 6; ++round) {
        const std::uint64_t sectors = 64 + rng() % 400;
        BlockMap map(sectors * 512);
        for (int i = 0; i < 60; ++i) {
            // s is at most sectors - 1, so the divisor is at least 1 and the run ends inside the
            // map. With s on the last sector, n can only be 1.
            std::uint64_t s = rng() % sectors, n = 1 + rng() % std::min<std::uint64_t>(16, sectors - s);
            // The statuses take turns, twelve times each, and later runs paint over earlier ones.
            // '?' is among them, so finished areas get holes again.
            map.setStatus(s * 512, n * 512, "?*/-+"[i % 5]);
        }
        // Below the total, so the reader's cap does not change it and it must come back exactly.
        const std::uint64_t pos = (rng() % sectors) * 512;
        std::string text = map.serialize(pos, '/', 4, kHeader);
        auto back = parseMapfile(text, map.total());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->map.blocks(), map.blocks());
        EXPECT_EQ(back->currentPos, pos);

        std::string name = "r";
        name += std::to_string(round);
        name += ".mapfile";
        auto path = dir / name;
        test::writeFile(path, text);
        auto status = test::runProcess({"ddrescuelog", "-t", path.string()});
        EXPECT_EQ(status.exitCode, 0) << status.err;
        expectSameTotals(status.out, map);
        for (char st : std::string("?*/-+")) {
            // With a block size of 512 the tool's block numbers are sector numbers, one per line,
            // which is the form built below.
            auto listed = test::runProcess({"ddrescuelog", "-b", "512", std::string("-l") + st, path.string()});
            ASSERT_EQ(listed.exitCode, 0) << listed.err;
            std::string ours;
            // A block at 1024 of 1024 bytes gives "2\n3\n": the end is exclusive. The divisions
            // leave no remainder because the map was painted in whole sectors.
            for (const MapBlock& b : map.blocksWithStatus(st))
                for (std::uint64_t s = b.pos / 512; s < b.end() / 512; ++s)
                    ours += std::to_string(s) + "\n";
            EXPECT_EQ(listed.out, ours) << "status " << st << " in round " << round;
        }
    }
}

TEST(Mapfile, ReadsWhatDdrescueWrote)
{
    if (!test::haveProgram("ddrescue"))
        GTEST_SKIP() << "ddrescue (Debian gddrescue) is not installed";
    TempDir dir;
    // 300000 is no multiple of 512, so the map must also be read when its end lies inside a
    // sector.
    test::writeFile(dir / "src.bin", std::string(300000, 'x'));
    auto run = test::runProcess(
        {"ddrescue", "-q", (dir / "src.bin").string(), (dir / "o.img").string(), (dir / "o.img.mapfile").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto parsed = parseMapfile(test::readFile(dir / "o.img.mapfile"), 300000);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->map.blocks(), (std::vector<MapBlock>{{0, 300000, '+'}}));
}

// Sets the time outright, so the order of runs does not depend on how fast the test writes its
// files.
void setMtime(const std::filesystem::path& p, long seconds)
{
    timeval tv[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
}

// Gives a map with its first finished bytes rescued and the rest untried. Passing finished equal
// to total makes a completed run.
std::string stateMap(std::uint64_t total, std::uint64_t finished, const std::string& source = "/dev/sdx")
{
    BlockMap map(total);
    map.setStatus(0, finished, '+');
    return map.serialize(
        0, '?', 1, {"Mapfile.", "Source: " + source, "Size: " + std::to_string(total) + " bytes, sector size 512"});
}

TEST(ImageState, SummaryOfAMapfile)
{
    TempDir dir;
    BlockMap map(8192);
    map.setStatus(0, 1024, '+');
    map.setStatus(1024, 512, '-');
    // The source contains a blank and must come back whole, while the size is followed by more
    // text that must not spoil the number.
    test::writeFile(dir / "a.img.mapfile", map.serialize(0, '?', 1, {"x", "Source: /dev/sdb 2", "Size: 8192 bytes"}));
    auto s = readImageState((dir / "a.img.mapfile").string());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->total, 8192u);
    EXPECT_EQ(s->finished, 1024u);
    EXPECT_EQ(s->bad, 512u);
    EXPECT_EQ(s->source, "/dev/sdb 2");
    EXPECT_TRUE(s->saved);

    std::string thirteenth;
    for (int i = 0; i < 12; ++i)
        thirteenth += "# filler\n";
    test::writeFile(dir / "late.mapfile", thirteenth + "# Size: 8192\n" + map.serialize(0, '?', 1, {}));
    EXPECT_FALSE(readImageState((dir / "late.mapfile").string())) << "the size line is only looked for in 12 lines";
    // The size line comes first and is readable, so the refusal comes from the bytes after it.
    test::writeFile(dir / "bad.mapfile", "# Size: 8192\n\xff\xfe" + map.serialize(0, '?', 1, {}));
    EXPECT_FALSE(readImageState((dir / "bad.mapfile").string())) << "not UTF-8";
    test::writeFile(dir / "zero.mapfile", "# Size: 0\n" + map.serialize(0, '?', 1, {}));
    EXPECT_FALSE(readImageState((dir / "zero.mapfile").string()));
    EXPECT_FALSE(readImageState((dir / "missing.mapfile").string()));
}

TEST(ImageState, FindsTheNewestUnfinishedRun)
{
    TempDir dir;
    // The image has the map's name without ".mapfile" and may be empty; only its presence counts.
    // The time is set last because writing the map would renew it.
    auto put = [&](const std::string& name, const std::string& text, long mtime, bool withImage = true) {
        test::writeFile(dir / (name + ".mapfile"), text);
        if (withImage)
            test::writeFile(dir / name, "");
        setMtime(dir / (name + ".mapfile"), mtime);
    };
    // Each later entry is newer than this one but has one reason to be passed over: complete, a
    // name starting with "._", no image beside it, or another size. If one of these checks failed,
    // the newer entry would win.
    put("old.img", stateMap(8192, 100), 1000);
    put("done.img", stateMap(8192, 8192), 5000);
    put("._hidden.img", stateMap(8192, 1), 6000);
    put("noimage.img", stateMap(8192, 1), 7000, false);
    put("other-size.img", stateMap(4096, 1), 8000);
    auto found = findResumableImage(dir.path().string(), 8192);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->imagePath, (dir / "old.img").string());

    // Now two runs qualify, and time 2000 beats 1000 although less of this one is finished.
    put("newer.img", stateMap(8192, 10), 2000);
    found = findResumableImage(dir.path().string(), 8192);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->imagePath, (dir / "newer.img").string());
    EXPECT_EQ(found->state.finished, 10u);

    found = findResumableImage(dir.path().string());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->imagePath, (dir / "other-size.img").string()) << "without a size every total counts";
    // A folder that does not exist gives an empty result, the same as one without a matching run.
    EXPECT_FALSE(findResumableImage((dir / "nope").string()));
}

}  // namespace
}  // namespace halvora::imaging
