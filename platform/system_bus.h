#pragma once
#include <string>

struct sd_bus;

namespace qb {

// One connection to the system bus (DBUS_SYSTEM_BUS_ADDRESS when set), for one operation on
// one thread: sd-bus connections are not shared between threads.
class SystemBus {
public:
    SystemBus();
    ~SystemBus();
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;
    explicit operator bool() const { return bus_ != nullptr; }
    sd_bus* get() const { return bus_; }
    // True while a program owns the bus name.
    bool NameHasOwner(const char* name);

private:
    sd_bus* bus_ = nullptr;
};

}  // namespace qb
