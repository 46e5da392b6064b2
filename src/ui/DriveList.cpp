/*
 * Turns the lsblk answer into a flat row list: run, parse into a DiskTree, then one row per drive
 * followed by its partition rows. The JSON readers treat an absent or wrongly typed field as
 * unknown or zero, so an odd field costs a detail or a row, not the whole list. For the rows, the
 * language is read once in listSources and passed down as a flag.
 */
#include "ui/DriveList.h"

#include "ui/ByteCountFormat.h"
#include "ui/LangStore.h"
#include "ui/Wording.h"

#include <QStringList>

#include <limits>

namespace halvora::ui {

namespace {

using nlohmann::json;

const QString kSeparator = QStringLiteral(" \u00B7 ");

// A tree number as an unsigned 64-bit value; negative, absent or of another
// type gives 0.
std::uint64_t uint64Value(const json& object, const char* key)
{
    if (!object.is_object())
        return 0;
    auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer())
        return it->get<std::int64_t>() < 0 ? 0 : it->get<std::uint64_t>();
    return 0;
}

// None means absent or not a string; an empty string in the tree is returned as such, and
// appendPartition treats the two differently.
std::optional<QString> textValue(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// None is kept apart from false, so diskDetail leaves out an unknown property instead of showing
// HDD or external.
std::optional<bool> boolValue(const json& object, const char* key)
{
    if (!object.is_object())
        return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

QString byteText(std::uint64_t bytes, bool german)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Sizes beyond the signed 64-bit range are shown as its maximum.
    return ui::formatByteCount(std::min(bytes, kMax), german);
}

// Joins what is known, with the size last: "Whole drive, USB · SSD · external · 500 GB", or just
// "Whole drive, 500 GB" when info is empty.
QString diskDetail(const json& info, std::uint64_t size, bool german)
{
    QStringList parts;
    if (auto bus = textValue(info, "BusProtocol"))
        parts << *bus;
    if (auto solid = boolValue(info, "SolidState"))
        parts << (*solid ? QStringLiteral("SSD") : QStringLiteral("HDD"));
    if (auto internal = boolValue(info, "Internal"))
        parts << (*internal ? (german ? QStringLiteral("intern") : QStringLiteral("internal"))
                            : (german ? QStringLiteral("extern") : QStringLiteral("external")));
    parts << byteText(size, german);
    return (german ? QStringLiteral("Ganzes Laufwerk, ") : QStringLiteral("Whole drive, ")) + parts.join(kSeparator);
}

void appendPartition(std::vector<SourceItem>& rows, const json& part, const QString& diskId, bool german)
{
    auto id = textValue(part, "DeviceIdentifier");
    if (!id)
        return;
    QString content = textValue(part, "Content").value_or(QString());
    // A missing volume name falls back to the content, an empty one goes straight to the
    // identifier. For sda1 with content ext4 and no name the title is "ext4 · sda1"; with neither
    // it is "sda1", not doubled.
    QString label = textValue(part, "VolumeName").value_or(content);
    if (label.isEmpty())
        label = *id;
    std::uint64_t size = uint64Value(part, "Size");
    const QString title = label == *id ? *id : label + kSeparator + *id;
    rows.push_back(SourceItem{*id, diskId, QStringLiteral("    ") + title,
                              QStringLiteral("Partition, ") + content + kSeparator + byteText(size, german), size,
                              false, textValue(part, "MountPoint").has_value()});
}

const json& partitionsOf(const json& disk)
{
    // Static, because the function returns a reference that must outlive the call.
    static const json kNone = json::array();
    auto it = disk.find("Partitions");
    return it != disk.end() && it->is_array() ? *it : kNone;
}

}  // namespace

std::vector<SourceItem> sourcesFromTree(const platform::DiskTree& tree, bool german)
{
    std::vector<SourceItem> rows;
    if (!tree.list.is_object())
        return rows;
    auto all = tree.list.find("AllDisksAndPartitions");
    if (all == tree.list.end() || !all->is_array())
        return rows;
    for (const auto& disk : *all) {
        auto id = textValue(disk, "DeviceIdentifier");
        if (!id)
            continue;
        std::uint64_t size = uint64Value(disk, "Size");
        auto infoIt = tree.info.find(id->toStdString());
        // A drive without an entry gets an empty object, so it still has a row, with its
        // identifier as title and no detail but the size.
        const json info = infoIt != tree.info.end() ? infoIt->second : json::object();
        QString name = textValue(info, "MediaName").value_or(*id);
        const json& partitions = partitionsOf(disk);
        // A file system right on the disk (no partition table) mounts the
        // disk itself.
        bool mounted = textValue(disk, "MountPoint").has_value();
        // One mounted partition marks the whole drive as mounted.
        for (const auto& part : partitions)
            mounted = mounted || textValue(part, "MountPoint").has_value();
        // Without a model name the kernel name is the title, once.
        const QString title = name == *id ? *id : name + kSeparator + *id;
        // A drive carries its own identifier in both places, while partition rows carry the
        // drive's as the second, which ties them to it.
        rows.push_back(SourceItem{*id, *id, title, diskDetail(info, size, german), size, true, mounted});
        for (const auto& part : partitions)
            appendPartition(rows, part, *id, german);
    }
    return rows;
}

std::vector<SourceItem> listSourcesFrom(const std::optional<std::string>& lsblkAnswer, bool german)
{
    if (!lsblkAnswer)
        return {};
    return sourcesFromTree(platform::parseLsblk(*lsblkAnswer), german);
}

std::vector<SourceItem> listSources()
{
    return listSourcesFrom(platform::runLsblk(), ui::isGerman());
}

RefreshButtonLabel refreshButtonLabel()
{
    return {wording("Refresh", "Aktualisieren"), "arrow.clockwise"};
}

}  // namespace halvora::ui
