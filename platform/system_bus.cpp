/*
 * Owns one system bus connection from construction to destruction; a failed open shows as a null
 * bus_, which callers test first.
 */
#include "platform/system_bus.h"

#include <systemd/sd-bus.h>

namespace qb {

SystemBus::SystemBus() {
    if (sd_bus_open_system(&bus_) < 0) bus_ = nullptr;
}

SystemBus::~SystemBus() {
    if (bus_) sd_bus_flush_close_unref(bus_);
}

bool SystemBus::NameHasOwner(const char* name) {
    if (!bus_) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // An int, because sd-bus stores a "b" value through an int pointer; a C++ bool would be
    // overrun.
    int owned = 0;
    int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                               "NameHasOwner", &error, &reply, "s", name);
    if (r >= 0 && sd_bus_message_read(reply, "b", &owned) < 0) owned = 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return r >= 0 && owned;
}

}  // namespace qb
