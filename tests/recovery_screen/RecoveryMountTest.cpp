/*
 * Exercises mounting and unmounting through RecoveryViewModel, on real loop devices where the
 * machine allows it and with replaced attach or detach functions for the outcomes that are hard to
 * provoke. Tests that really mount first ask mountUnavailable() and skip with its answer. Both
 * operations are asynchronous, so a test starts one, waits until mountBusy() is false and only
 * then reads mounted() and mountNote(). Replacements go into a copy of the harness's services, and
 * this must happen before the model is built from that copy.
 */
#include "recovery_screen/RecoveryViewModel.h"

#include "ModelHarness.h"
#include "SleuthKitOracle.h"
#include "platform/ChildProcess.h"
#include "support/TempDir.h"
#include "ui/LangStore.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace halvora::recovery_screen {
namespace {

using namespace test;

// An empty result means the test can run; otherwise it is the skip message. The checks stop at the
// first obstacle, so with several tools absent only the first in the list is named.
std::string mountUnavailable()
{
    if (::geteuid() != 0 || !fs::exists("/dev/loop-control") || !fs::exists("/dev/fuse"))
        return "needs root, loop devices and FUSE";
    for (const char* tool : {"losetup", "ntfs-3g", "sgdisk", "mkntfs", "mke2fs", "mkfs.vfat"})
        if (!platform::haveProgram(tool))
            return std::string(tool) + " is not installed";
    return {};
}

// An image with several partitions has several mount points, and the file may lie on any one of
// them, so one match is enough.
bool seen(const analysis::MountedImage& m, const std::string& name)
{
    for (const auto& mp : m.mountPoints)
        if (fs::exists(fs::path(mp) / name))
            return true;
    return false;
}

class RecoveryMountTest : public test::EnglishTest {
protected:
    test::Harness m_harness;
};

TEST_F(RecoveryMountTest, MountShowsTheFilesAndUnmountRemovesOnlyItsOwnEntry)
{
    if (auto why = mountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string image = halvora::test::fixtureImage("make-gpt.sh", {}, "mount-gpt.img");
    ASSERT_FALSE(image.empty()) << halvora::test::fixtureError("mount-gpt.img");
    RecoveryViewModel vm(m_harness.services());
    vm.setSource(QString::fromStdString(image));

    vm.mountImage();
    // The busy flag is set within the call itself, before the event loop runs, which is what lets
    // the next call be refused.
    EXPECT_TRUE(vm.mountBusy());
    EXPECT_EQ(vm.busyCount(), 0) << "mounting takes no busy count";
    vm.mountImage();  // ignored while one runs
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    // A single entry shows that the second call was dropped and not queued for later.
    ASSERT_EQ(vm.mounted().size(), 1u) << vm.mountNote().toStdString();
    EXPECT_EQ(vm.mountNote(), "Mounted (read only).");
    EXPECT_TRUE(seen(vm.mounted()[0], "hello.txt"));
    EXPECT_TRUE(seen(vm.mounted()[0], "note.txt"));
    EXPECT_EQ(m_harness.awake->taken, 0);

    vm.mountImage();
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    ASSERT_EQ(vm.mounted().size(), 2u) << vm.mountNote().toStdString();
    // Both entries come from the same image, so the path cannot tell them apart; unmounting has to
    // pick its entry by something else, and the ids must differ.
    EXPECT_NE(vm.mounted()[0].id, vm.mounted()[1].id);
    // These are copies because unmounting shrinks the list, which would leave references into it
    // dangling.
    const auto first = vm.mounted()[0];
    const auto second = vm.mounted()[1];

    vm.unmountImage(first);
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    EXPECT_EQ(vm.mountNote(), "Unmounted.");
    ASSERT_EQ(vm.mounted().size(), 1u);
    EXPECT_EQ(vm.mounted()[0].id, second.id);
    // The mount point directories must be gone as well, not merely empty.
    for (const auto& mp : first.mountPoints)
        EXPECT_FALSE(fs::exists(mp)) << mp;
    EXPECT_TRUE(seen(vm.mounted()[0], "hello.txt")) << "the other mount stays";

    vm.unmountImage(second);
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    EXPECT_TRUE(vm.mounted().empty());
}

TEST_F(RecoveryMountTest, ARefusedDetachKeepsTheEntryAndShowsTheToolsWords)
{
    if (auto why = mountUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string image = halvora::test::fixtureImage("make-gpt.sh", {}, "mount-gpt.img");
    ASSERT_FALSE(image.empty());
    auto services = m_harness.services();
    // This detach always refuses and touches nothing, so the real mount stays in place and its
    // files can still be read afterwards.
    services.detach = [](const analysis::MountedImage&, bool) {
        return std::optional<std::string>("umount: target is busy.");
    };
    RecoveryViewModel vm(services);
    vm.setSource(QString::fromStdString(image));
    vm.mountImage();
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    ASSERT_EQ(vm.mounted().size(), 1u) << vm.mountNote().toStdString();
    const auto attached = vm.mounted()[0];
    vm.unmountImage(attached);
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }, 60000));
    EXPECT_EQ(vm.mountNote(), "umount: target is busy.");
    ASSERT_EQ(vm.mounted().size(), 1u);
    EXPECT_TRUE(seen(vm.mounted()[0], "hello.txt"));
    // The model's own detach is replaced, so the real one is called directly to release the loop
    // device and mounts; nullopt means it succeeded.
    EXPECT_EQ(analysis::MountedImage::detach(attached, false), std::nullopt);
}

TEST_F(RecoveryMountTest, AFailedAttachShowsItsErrorAndAddsNoEntry)
{
    auto services = m_harness.services();
    services.attach = [](const std::string& path, bool german) {
        analysis::MountAttach result;
        // The wording depends on the flag, so the German note below proves that the language
        // reached attach. The image path need not exist, since it is only put into the text.
        result.error = std::string(german ? "Kein Gerät für " : "No device for ") + path;
        return result;
    };
    ui::LangStore::shared().setCode("de");
    RecoveryViewModel vm(services);
    vm.setSource("/images/x.img");
    vm.mountImage();
    ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); }));
    EXPECT_EQ(vm.mountNote(), "Kein Gerät für /images/x.img") << "the tool is asked in the window's language";
    EXPECT_TRUE(vm.mounted().empty());
}

TEST_F(RecoveryMountTest, WhatAttachLeftUnmountedFollowsTheMountedNote)
{
    struct Row {
        const char* name;
        std::vector<std::string> notes;
        const char* expected;
    } rows[] = {
        {"no notes", {}, "Mounted (read only)."},
        {"one note",
         {"At most 16 file systems are mounted at a time; not mounted: /dev/loop7p17."},
         "Mounted (read only). At most 16 file systems are mounted at a time; not mounted: /dev/loop7p17."},
    };
    for (const auto& row : rows) {
        auto services = m_harness.services();
        // The notes are copied into the closure, so the stored function does not depend on the
        // row.
        services.attach = [notes = row.notes](const std::string& path, bool) {
            analysis::MountAttach result;
            // A result with an image counts as mounted even if it carries notes: the entry is
            // added, and the notes follow the fixed sentence after a space.
            result.image = analysis::MountedImage{"id", path, "/dev/loop7", {}, {}};
            result.notes = notes;
            return result;
        };
        RecoveryViewModel vm(services);
        vm.setSource("/images/x.img");
        vm.mountImage();
        ASSERT_TRUE(waitFor([&] { return !vm.mountBusy(); })) << row.name;
        EXPECT_EQ(vm.mountNote().toStdString(), row.expected) << row.name;
        EXPECT_EQ(vm.mounted().size(), 1u) << row.name;
    }
}

}  // namespace
}  // namespace halvora::recovery_screen
