#include "platform/InhibitLock.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>

namespace halvora::platform {

namespace {

// A logind that does not answer must not hold up the start of a run.
constexpr std::uint64_t kCallTimeoutUsec = 2'000'000;

// The system bus where every Debian system has it. The address is never
// taken from the environment: the lock is asked for while still root, and
// DBUS_SYSTEM_BUS_ADDRESS could name "unixexec:" with the caller's program.
constexpr const char* kSystemBus = "unix:path=/run/dbus/system_bus_socket";

struct BusRefs {
    sd_bus* bus = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    ~BusRefs()
    {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_flush_close_unref(bus);
    }
};

}  // namespace

InhibitLock InhibitLock::take(const std::string& what, const std::string& who, const std::string& why)
{
    BusRefs refs;
    if (sd_bus_new(&refs.bus) < 0 || sd_bus_set_address(refs.bus, kSystemBus) < 0 ||
        sd_bus_set_bus_client(refs.bus, 1) < 0 || sd_bus_start(refs.bus) < 0)
        return {};
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(refs.bus, &call, "org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "Inhibit") < 0)
        return {};
    int rc = sd_bus_message_append(call, "ssss", what.c_str(), who.c_str(), why.c_str(), "block");
    if (rc >= 0)
        rc = sd_bus_call(refs.bus, call, kCallTimeoutUsec, &refs.error, &refs.reply);
    sd_bus_message_unref(call);
    if (rc < 0)
        return {};
    int fd = -1;
    if (sd_bus_message_read(refs.reply, "h", &fd) < 0 || fd < 0)
        return {};
    // The reply owns its descriptor and closes it with the message: keep a
    // duplicate of our own.
    int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0)
        return {};
    return InhibitLock(UniqueFd(own));
}

}  // namespace halvora::platform
