#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/profile_key.h"

namespace qb {

class ProfileStore;

// The section of the profile store that holds the global settings and the job list.
inline constexpr const char* kMainSection = "MAIN";

enum class SettingType {
    Int,         // unsigned 32-bit
    Switch,      // 0 off, anything else on; written as 0 or 1
    String,
    Password,    // a string stored protected
    Path,        // a folder; the default is the user's download folder
    TimeString,  // year-month-day-hour-minute-second joined by '-'
    Colour,      // 0x00BBGGRR
    LineList,    // entries each followed by a line feed
};

bool IsIntegerType(SettingType t);

// The global settings record. Field names are the keys of section MAIN.
struct DownloadSettings {
#define QB_SETTING(key, type, defInt, defStr, lowest, highest, taken) QB_SETTING_FIELD_##type(key)
#define QB_SETTING_FIELD_Int(key) uint32_t key = 0;
#define QB_SETTING_FIELD_Switch(key) uint32_t key = 0;
#define QB_SETTING_FIELD_Colour(key) uint32_t key = 0;
#define QB_SETTING_FIELD_String(key) std::string key;
#define QB_SETTING_FIELD_Password(key) std::string key;
#define QB_SETTING_FIELD_Path(key) std::string key;
#define QB_SETTING_FIELD_TimeString(key) std::string key;
#define QB_SETTING_FIELD_LineList(key) std::string key;
#include "engine/settings.def"
#undef QB_SETTING
};

// The keys of section MAIN, typed, each with its default and range, from the one table of them.
namespace main_key {
#define QB_MAIN_KEY_Int(key, defInt, defStr, lowest, highest) inline constexpr IntKey key{#key, defInt, lowest, highest};
#define QB_MAIN_KEY_Switch(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_Int(key, defInt, defStr, lowest, highest)
#define QB_MAIN_KEY_Colour(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_Int(key, defInt, defStr, lowest, highest)
#define QB_MAIN_KEY_String(key, defInt, defStr, lowest, highest) inline constexpr TextKey key{#key, defStr};
#define QB_MAIN_KEY_Password(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_String(key, defInt, defStr, lowest, highest)
#define QB_MAIN_KEY_Path(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_String(key, defInt, defStr, lowest, highest)
#define QB_MAIN_KEY_TimeString(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_String(key, defInt, defStr, lowest, highest)
#define QB_MAIN_KEY_LineList(key, defInt, defStr, lowest, highest) QB_MAIN_KEY_String(key, defInt, defStr, lowest, highest)
#define QB_SETTING(key, type, defInt, defStr, lowest, highest, taken) QB_MAIN_KEY_##type(key, defInt, defStr, lowest, highest)
#define QB_OWNED_SETTING(key, type, defInt, defStr) QB_MAIN_KEY_##type(key, defInt, defStr, 0, ~0u)
#include "engine/settings.def"
#undef QB_OWNED_SETTING
#undef QB_SETTING
}  // namespace main_key

// The keys of the tips' section.
namespace tip_key {
#define QB_TIP_KEY_Int(key, absent) inline constexpr IntKey key{#key, absent};
#define QB_TIP_KEY_Text(key, absent) inline constexpr TextKey key{#key, absent};
#define QB_SETTING(key, type, defInt, defStr, lowest, highest, taken)
#define QB_TIP_KEY(key, kind, absent) QB_TIP_KEY_##kind(key, absent)
#include "engine/settings.def"
#undef QB_TIP_KEY
#undef QB_SETTING
#undef QB_TIP_KEY_Text
#undef QB_TIP_KEY_Int
}  // namespace tip_key

// When a running job takes a new value of a setting (the last column of engine/settings.def).
enum class SettingTaken {
    Start,  // at the job's next start
    Live,   // at once
};

// One key of section MAIN as the CLI's show/set and the Options pages see it.
struct SettingDef {
    const char* key;
    SettingType type;
    uint32_t defInt;
    const char* defStr;     // for Path: empty, the default is computed
    bool inRecord;          // a field of DownloadSettings, or a key owned by another subsystem
    uint32_t DownloadSettings::*intField;
    std::string DownloadSettings::*strField;
    uint32_t lowest = 0;    // the range a number is taken in
    uint32_t highest = ~0u;
    SettingTaken taken = SettingTaken::Start;

    ProfileKey Key() const { return ProfileKey(key); }
    bool HasRange() const { return lowest != 0 || highest != ~0u; }
    bool InRange(uint32_t v) const { return v >= lowest && v <= highest; }
    uint32_t Clamp(uint32_t v) const { return v < lowest ? lowest : v > highest ? highest : v; }
};

// Every key of section MAIN that has a fixed meaning: the record's keys first, then the keys
// that other subsystems own (column widths, window state, the job list, bookmarks, language...).
const std::vector<SettingDef>& AllSettings();
// Case-insensitive lookup; nullptr when the key is unknown.
const SettingDef* FindSetting(const std::string& key);

// The default of a string setting (PATH: the user's download folder).
std::string DefaultString(const SettingDef& def);

// Reads every key of the record from MAIN with its default, a number outside its range clamped
// into it (unless `clamp` is false: the Options sheet shows what is stored). Never fails; writes
// nothing.
void LoadDownloadSettings(ProfileStore& store, DownloadSettings& s, bool clamp = true);
// Copies the settings a running job takes at once (SettingTaken::Live) from `from` into `to`.
void CopyLiveSettings(DownloadSettings& to, const DownloadSettings& from);
// Writes every key of the record (what the Options sheet does on OK).
void SaveDownloadSettings(ProfileStore& store, const DownloadSettings& s);

// A time string: six decimal numbers joined by '-'. False when it does not read as six numbers.
struct TimeFields { int year, month, day, hour, minute, second; };
bool ParseTimeString(const std::string& text, TimeFields& out);

}  // namespace qb
