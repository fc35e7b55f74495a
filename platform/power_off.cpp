/*
 * Sends logind a single PowerOff call and reports whether it was accepted.
 */
#include "platform/power_off.h"

#include <systemd/sd-bus.h>

#include "platform/system_bus.h"

namespace qb {

bool RequestPowerOff(std::string& error) {
    SystemBus bus;
    if (!bus) {
        error = "no system bus";
        return false;
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    int r = sd_bus_call_method(bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "PowerOff", &e, nullptr, "b", 0);
    // The message belongs to `e`, so it is copied into `error` before sd_bus_error_free releases
    // it.
    if (r < 0) error = e.message ? e.message : "PowerOff failed";
    sd_bus_error_free(&e);
    return r >= 0;
}

}  // namespace qb
