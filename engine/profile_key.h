#pragma once
#include <cstdint>
#include <string>

namespace qb {

// The name of a key of the profile store. The store takes keys only as this type, never as text,
// so that a key reaches it from one of the tables that declare them (job_key::, main_key::,
// tip_key::, the settings table's rows, the job list's column widths) and a misspelt name fails
// to compile. The name must outlive the key: the tables hold literals.
class ProfileKey {
public:
    // A name taken from a table row at run time (SettingDef::key, a column's width key), or, in
    // the store's own tests, an arbitrary one.
    explicit constexpr ProfileKey(const char* name) : name_(name) {}
    constexpr const char* name() const { return name_; }
    std::string str() const { return name_; }

private:
    const char* name_;
};

// A key with its type, the value read when it is absent and, for a number, the range a value
// read is taken in (ProfileStore::Get clamps into it).
struct IntKey : ProfileKey {
    constexpr IntKey(const char* name, uint32_t absent, uint32_t lowest = 0, uint32_t highest = ~0u)
        : ProfileKey(name), absent(absent), lowest(lowest), highest(highest) {}
    uint32_t absent;
    uint32_t lowest;
    uint32_t highest;
    constexpr uint32_t Clamp(uint32_t v) const { return v < lowest ? lowest : v > highest ? highest : v; }
};

// A 64-bit number (a job's lengths and limits; -1 is a value, not a failure).
struct Int64Key : ProfileKey {
    constexpr Int64Key(const char* name, int64_t absent) : ProfileKey(name), absent(absent) {}
    int64_t absent;
};

struct TextKey : ProfileKey {
    constexpr TextKey(const char* name, const char* absent) : ProfileKey(name), absent(absent) {}
    const char* absent;
};

}  // namespace qb
