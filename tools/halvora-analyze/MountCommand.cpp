/*
 * Attaches an image as a device and detaches it again, as two separate commands. Nothing is kept
 * between the two processes: mount prints the device, and unmount finds the image again from the
 * device name it is given. Both answer with one JSON line and return 2 for a wrong argument count,
 * 1 on an error and 0 otherwise.
 */
#include "Command.h"

#include "analysis/MountedImage.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace halvora::tools {

int runMount(const Arguments& args)
{
    if (args.positional.size() != 1) {
        std::cerr << "usage: halvora-analyze mount IMAGE [--german]\n";
        return 2;
    }
    auto attached = analysis::MountedImage::attach(args.positional[0], args.option("german").has_value());
    if (!attached.image) {
        // The "error" key is there even if no reason was given; its text is then empty.
        std::cout << nlohmann::json{{"error", attached.error.value_or("")}}.dump() << "\n";
        return 1;
    }
    const auto& m = *attached.image;
    std::cout << nlohmann::json{{"id", m.id},
                                {"device", m.device},
                                {"mountPoints", m.mountPoints},
                                {"partitionDevices", m.partitionDevices},
                                {"notes", attached.notes}}
                     .dump()
              << "\n";
    return 0;
}

int runUnmount(const Arguments& args)
{
    if (args.positional.size() != 1) {
        std::cerr << "usage: halvora-analyze unmount DEVICE [--german]\n";
        return 2;
    }
    auto image = analysis::MountedImage::forDevice(args.positional[0]);
    auto error = analysis::MountedImage::detach(image, args.option("german").has_value());
    nlohmann::json line = {{"device", image.device}, {"unmounted", image.mountPoints}};
    if (error)
        line["error"] = *error;
    std::cout << line.dump() << "\n";
    return error ? 1 : 0;
}

}  // namespace halvora::tools
