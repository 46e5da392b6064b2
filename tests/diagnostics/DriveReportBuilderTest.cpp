// The whole report of one drive, built from a fake smartctl over fake sysfs
// trees, from administrator answers, and live from this machine.
#include "diagnostics/DriveReportBuilder.h"
#include "diagnostics/FakeSmartctl.h"
#include "diagnostics/ReportFixtures.h"
#include "platform/LoopDevice.h"
#include "support/FakeSysfs.h"
#include "support/RunProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace halvora::diagnostics {
namespace {

namespace fs = std::filesystem;

// Compared character by character with the last note of a report read without administrator
// rights, including the curly quotes.
const std::string kUserHint =
    "smartctl could not read any values without administrator rights. Try \u201CRead with administrator rights\u201D.";
const std::string kAdminNote = "Even with administrator rights smartctl could not read any SMART values.";

std::vector<std::string> keysOf(const std::vector<InfoRow>& rows)
{
    std::vector<std::string> keys;
    for (const InfoRow& row : rows)
        keys.push_back(row.key);
    return keys;
}

TEST(BuildDriveReport, NvmeDriveAsTheUser)
{
    test::FakeSysfs sys;
    const std::string disk = sys.nvmeDisk();
    // The fake answers by device type: "none" is the call without -d, the other keys are calls
    // with that type. Here the plain call gives no usable values and the nvme call does.
    FakeSmartctl tool({{"none", fixtureText("usb-no-type.json")}, {"nvme", fixtureText("nvme.json")}});
    // The first candidate path does not exist, so the builder has to move on to the second one.
    DriveReport report = buildDriveReport({disk, false, {}, sys.root(), {"/nonexistent/smartctl", tool.path()}});
    EXPECT_EQ(report.smartctlPath, tool.path());
    EXPECT_TRUE(report.smartValuesRead);
    EXPECT_TRUE(report.notes.empty());
    // Sections from smartctl come first and those read from sysfs follow.
    EXPECT_EQ(titles(report), (std::vector<std::string>{"Device (smartctl)", "Health and wear", "NVMe error log",
                                                        "Drive (Linux)", "NVMe controller (Linux)"}));
    EXPECT_EQ(report.summary.front().key, "Model");
    EXPECT_EQ(report.summary.size(), 11u);
    // The call without a type comes first and the typed one follows only because the first answer
    // was not enough. The exact list also catches extra calls.
    EXPECT_EQ(tool.calls(), (std::vector<std::string>{"-a -j /dev/nvme97n1", "-a -j -d nvme /dev/nvme97n1"}));
    EXPECT_EQ(shown(sectionTitled(report, "NVMe controller (Linux)")->rows),
              (std::vector<ShownRow>{
                  {"name", "nvme97", Level::Neutral},
                  {"address", "0000:3d:00.0", Level::Neutral},
                  {"firmware revision", "1B2QEXM7", Level::Neutral},
                  {"model", "Example NVMe SSD 1TB", Level::Neutral},
                  {"pcie link speed", "8.0 GT/s PCIe", Level::Neutral},
                  {"pcie link width", "4", Level::Neutral},
                  {"serial number", "EX0000000001", Level::Neutral},
                  {"state", "live", Level::Neutral},
                  {"subsystem nqn", "nqn.2014.08.org.nvmexpress:example", Level::Neutral},
                  {"transport", "pcie", Level::Neutral},
                  {"bsd name", "nvme97n1", Level::Neutral},
              }));
}

TEST(BuildDriveReport, UsbDriveWithoutSmartValuesFallsBackToTheDriveSection)
{
    test::FakeSysfs sys;
    const std::string disk = sys.usbDisk();
    // Both answers fail, first without a type and then as "sat", so the report has to manage with
    // sysfs alone.
    FakeSmartctl tool({{"none", fixtureText("usb-no-type.json")}, {"sat", fixtureText("cannot-open.json")}});
    DriveReport report = buildDriveReport({disk, false, {}, sys.root(), {tool.path()}});
    EXPECT_FALSE(report.smartValuesRead);
    // Messages from both attempts are kept in call order, with the hint last. They name /dev/sdb
    // and /dev/vda although the disk is sdzy, because the fixture texts are passed on unchanged.
    EXPECT_EQ(report.notes, (std::vector<std::string>{"/dev/sdb: Unknown USB bridge [0x152d:0x0583 (0x20a)]",
                                                      "Please specify device type with the -d option.",
                                                      "Smartctl open device: /dev/vda [SAT] failed: Operation not "
                                                      "permitted",
                                                      kUserHint}));
    EXPECT_EQ(titles(report), (std::vector<std::string>{"Drive (Linux)", "USB connection (Linux)"}));
    EXPECT_EQ(shown(report.summary),
              (std::vector<ShownRow>{{"Model", "PCIe SSD", Level::Neutral},
                                     {"Connection / protocol", "USB", Level::Neutral},
                                     {"Capacity", "500.11 GB (500107862016 Bytes)", Level::Neutral}}));
    // Equal ids show that the summary rows are copies of the drive section's rows and not newly
    // made ones.
    EXPECT_EQ(report.summary[0].id, report.sections[0].rows[0].id) << "the fallback copies the rows";
    EXPECT_EQ(shown(sectionTitled(report, "USB connection (Linux)")->rows),
              (std::vector<ShownRow>{
                  {"name", "USB to PCIE Bridge", Level::Neutral},
                  {"driver", "uas", Level::Neutral},
                  {"manufacturer", "JMicron", Level::Neutral},
                  {"product", "USB to PCIE Bridge", Level::Neutral},
                  {"product id", "0x0583", Level::Neutral},
                  {"serial number", "0123456789ABCDEF", Level::Neutral},
                  {"speed", "5000 Mb/s", Level::Neutral},
                  {"usb version", "3.20", Level::Neutral},
                  {"vendor id", "0x152d", Level::Neutral},
                  {"bsd name", "sdzy", Level::Neutral},
              }));
}

TEST(BuildDriveReport, GermanTitlesAndNotes)
{
    test::FakeSysfs sys;
    sys.nvmeDisk();
    const std::string disk = sys.usbDisk();
    // The NVMe controller is not this disk's: no NVMe section.
    FakeSmartctl tool({});
    // With no prepared answers smartctl has no message to pass on, so the translated hint stands
    // alone in the notes.
    DriveReport report = buildDriveReport({disk, true, {}, sys.root(), {tool.path()}});
    EXPECT_EQ(titles(report), (std::vector<std::string>{"Laufwerk (Linux)", "USB-Anschluss (Linux)"}));
    EXPECT_EQ(report.notes, (std::vector<std::string>{"smartctl konnte ohne Administratorrechte keine Werte lesen. "
                                                      "Mit \u201EMit Administratorrechten lesen\u201C erneut "
                                                      "versuchen."}));
    EXPECT_EQ(keysOf(report.summary), (std::vector<std::string>{"Modell", "Anschluss / Protokoll", "Kapazität"}));

    // The same tree asked for the NVMe disk gives the controller section and no USB section:
    // connection sections follow the requested disk, not whatever else the tree holds.
    DriveReport nvme = buildDriveReport({"nvme97n1", true, {}, sys.root(), {}});
    EXPECT_EQ(titles(nvme), (std::vector<std::string>{"Laufwerk (Linux)", "NVMe-Controller (Linux)"}));
}

TEST(BuildDriveReport, AdministratorAnswers)
{
    test::FakeSysfs sys;
    const std::string disk = sys.virtioDisk();
    // This answer would be readable, so a mistaken call as the user would show up as SMART values
    // in rows that expect none.
    FakeSmartctl tool({{"none", fixtureText("nvme.json")}});
    struct Row {
        const char* name;
        std::optional<std::string> answer;
        bool read;
        std::vector<std::string> notes;
    };
    // Only a JSON dictionary counts as an answer. No answer, a JSON array and plain text all end
    // in the same single note.
    const Row rows[] = {
        {"an answer", fixtureText("sata-failing.json"), true, {}},
        {"nothing came", std::nullopt, false, {kAdminNote}},
        {"JSON that is no dictionary", "[1, 2]", false, {kAdminNote}},
        {"no JSON", "smartctl: oops", false, {kAdminNote}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> asked;
        // Records each request, so the check below can demand exactly one call, with the bare disk
        // name and no "/dev/" in front.
        AdminSmartReader reader = [&](const std::string& name) {
            asked.push_back(name);
            return row.answer;
        };
        DriveReport report = buildDriveReport({disk, false, reader, sys.root(), {tool.path()}});
        EXPECT_EQ(asked, (std::vector<std::string>{disk})) << row.name;
        EXPECT_EQ(report.smartValuesRead, row.read) << row.name;
        EXPECT_EQ(report.notes, row.notes) << row.name;
        // The sysfs section is there whatever the administrator route returned, and stays last.
        EXPECT_EQ(report.sections.back().title, "Drive (Linux)") << row.name;
        // With SMART values the summary comes from them and its second row is the health verdict.
        // Otherwise it falls back to the drive section, which for this virtio disk has no model
        // row, so two rows remain.
        if (row.read)
            EXPECT_EQ(report.summary[1].value, "FAILING (FAILED)") << row.name;
        else
            EXPECT_EQ(keysOf(report.summary), (std::vector<std::string>{"Connection / protocol", "Capacity"}))
                << row.name;
    }
    EXPECT_TRUE(tool.calls().empty()) << "the administrator route runs no smartctl as the user";
}

TEST(BuildDriveReport, WithoutSmartctlNothingIsAskedAndNothingNoted)
{
    test::FakeSysfs sys;
    const std::string disk = sys.virtioDisk();
    int asked = 0;
    // Would return good values if called, so an accidental call shows in the report as well as in
    // the counter.
    AdminSmartReader reader = [&](const std::string&) {
        ++asked;
        return std::optional<std::string>(fixtureText("nvme.json"));
    };
    // Both routes depend on a smartctl being found. Without one, the administrator reader is not
    // called either, and no note suggests trying it.
    for (bool admin : {false, true}) {
        DriveReport report =
            buildDriveReport({disk, false, admin ? reader : AdminSmartReader{}, sys.root(), {"/nonexistent"}});
        EXPECT_FALSE(report.smartctlPath);
        EXPECT_FALSE(report.smartValuesRead);
        EXPECT_TRUE(report.notes.empty());
        EXPECT_EQ(titles(report), (std::vector<std::string>{"Drive (Linux)"}));
    }
    EXPECT_EQ(asked, 0);
    // A disk name that the tree does not know gives an empty report, not an error.
    DriveReport none = buildDriveReport({"sdqq", false, {}, sys.root(), {}});
    EXPECT_TRUE(none.sections.empty());
    EXPECT_TRUE(none.summary.empty());
}

TEST(FallbackSummary, OnlyTheLabelledRowsOfTheFirstSection)
{
    // Builds a section from keys alone; the value is the same everywhere because the fallback
    // chooses rows by label.
    const auto section = [](std::vector<std::string> keys) {
        std::vector<InfoRow> rows;
        for (auto& k : keys)
            rows.push_back(InfoRow::make(k, "v"));
        return InfoSection::make("S", std::move(rows));
    };
    struct Row {
        const char* name;
        std::vector<InfoSection> sections;
        bool german;
        std::vector<std::string> expected;
    };
    // The fallback filters without rearranging: from Capacity, Type, Model, Connection / protocol,
    // Model just "Type" is dropped, and the repeated "Model" stays. Labels must match the report
    // language, so "Model" is ignored in German. Later sections are not searched when the first
    // has no match.
    const Row rows[] = {
        {"no sections", {}, false, {}},
        {"order of the section",
         {section({"Capacity", "Type", "Model", "Connection / protocol", "Model"})},
         false,
         {"Capacity", "Model", "Connection / protocol", "Model"}},
        {"only the first section counts", {section({"Type"}), section({"Model"})}, false, {}},
        {"German labels", {section({"Model", "Modell", "Kapazität"})}, true, {"Modell", "Kapazität"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(keysOf(fallbackSummary(row.sections, row.german)), row.expected) << row.name;
}

// Checks what must hold on any machine, since hardware and SMART support differ. The other request
// fields keep their defaults, so the real sysfs and the normal search for smartctl are used.
void expectLiveReport(const std::string& disk)
{
    DriveReportRequest request;
    request.diskName = disk;
    DriveReport report = buildDriveReport(request);
    const InfoSection* drive = sectionTitled(report, "Drive (Linux)");
    ASSERT_NE(drive, nullptr) << disk;
    bool node = false;
    for (const InfoRow& row : drive->rows)
        node = node || (row.key == "Device node" && row.value == "/dev/" + disk);
    EXPECT_TRUE(node) << disk;
    EXPECT_FALSE(report.summary.empty()) << disk;
    // Compares optionals, so it also holds on a machine without smartctl, where both sides are
    // empty.
    EXPECT_EQ(report.smartctlPath, findSmartctl()) << disk;
    // smartctl present but without values is a normal outcome, for example on a loop device. The
    // notes must then explain it, with at least one message before the closing hint.
    if (report.smartctlPath && !report.smartValuesRead) {
        ASSERT_GE(report.notes.size(), 2u) << "smartctl's own words, then the hint";
        EXPECT_EQ(report.notes.back(), kUserHint);
    }
    EXPECT_FALSE(reportText(report, false).empty());
}

TEST(BuildDriveReport, LiveReportOfALoopDevice)
{
    if (::geteuid() != 0 || !test::haveProgram("losetup"))
        GTEST_SKIP() << "loop devices need root and losetup";
    // Declared before the loop device and therefore destroyed after it, so the folder with the
    // backing file outlives the device object.
    test::TempDir dir;
    // 2 << 20 bytes are 2 MiB, enough content for a small block device.
    test::writeFile(dir / "disk.img", std::string(2 << 20, 'x'));
    std::string error;
    auto loop = platform::LoopDevice::attach((dir / "disk.img").string(), {}, error);
    if (!loop)
        GTEST_SKIP() << "losetup failed: " << error;
    // The report takes the bare name, so everything up to the last slash is cut: "/dev/loop0"
    // becomes "loop0".
    expectLiveReport(loop->device().substr(loop->device().rfind('/') + 1));
}

TEST(BuildDriveReport, LiveReportOfThisMachinesDisk)
{
    std::vector<std::string> disks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
        std::string name = entry.path().filename().string();
        // Skips loop and memory-backed devices, which would sort before names such as "sda" and
        // take the place of a real disk.
        if (!name.starts_with("loop") && !name.starts_with("zram") && !name.starts_with("ram"))
            disks.push_back(name);
    }
    if (disks.empty())
        GTEST_SKIP() << "no disk in /sys/block";
    std::sort(disks.begin(), disks.end());
    expectLiveReport(disks.front());
}

}  // namespace
}  // namespace halvora::diagnostics
