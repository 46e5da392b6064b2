#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvora::platform {

// The route for a user without root: udisks attaches and mounts on the
// user's behalf (polkit decides), into folders of its own choosing.

// "/dev/loop0" from "Mapped file /x/y.img as /dev/loop0."; none otherwise.
std::optional<std::string> parseUdisksLoopSetup(std::string_view answer);
// "/media/u/NAME" from "Mounted /dev/loop0p1 at /media/u/NAME"; none otherwise.
std::optional<std::string> parseUdisksMount(std::string_view answer);

// Each runs udisksctl without interaction. On failure the error text is what
// udisksctl said, empty when it said nothing.
std::optional<std::string> udisksLoopSetup(const std::string& absolutePath, std::string& error);
std::optional<std::string> udisksMount(const std::string& device, std::string& error);
// None on success, else the error text.
std::optional<std::string> udisksUnmount(const std::string& device);
std::optional<std::string> udisksLoopDelete(const std::string& device);

}  // namespace halvora::platform
