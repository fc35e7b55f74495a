/*
 * Describes the settings in one table and moves their values between the profile store and
 * DownloadSettings. BuildTable expands settings.def into rows whose member pointers name the field
 * for each value, so loading, saving and live copying are plain loops over the table. Rows with
 * inRecord false have null member pointers; those loops must skip them, while FindSetting still
 * finds them.
 */
#include "engine/settings.h"

#include <cstdio>
#include <strings.h>

#include "engine/job_columns.h"
#include "engine/profile_store.h"
#include "platform/user_dirs.h"

namespace qb {

// These are the types whose rows QB_INT_ROW builds; a new integer type has to be added in both
// places.
bool IsIntegerType(SettingType t) {
    return t == SettingType::Int || t == SettingType::Switch || t == SettingType::Colour;
}

namespace {

std::vector<SettingDef> BuildTable() {
    std::vector<SettingDef> t;
// Pasting the type onto the macro name picks the row's form: Switch leads to QB_INT_ROW, Path to
// QB_STR_ROW. A type without its own macro does not compile.
#define QB_SETTING(key, type, defInt, defStr, lowest, highest, taken) QB_SETTING_ROW_##type(key, type, defInt, defStr, lowest, highest, taken)
// The key serves both as the profile key's text and as the member's name, so the two cannot drift
// apart. A non-null intField is how the loops below tell a number from a text.
#define QB_INT_ROW(key, type, defInt, lowest, highest, taken) \
    t.push_back({#key, SettingType::type, defInt, "", true, &DownloadSettings::key, nullptr, lowest, highest, SettingTaken::taken});
#define QB_STR_ROW(key, type, defStr, taken) \
    t.push_back({#key, SettingType::type, 0, defStr, true, nullptr, &DownloadSettings::key, 0, ~0u, SettingTaken::taken});
#define QB_SETTING_ROW_Int(key, type, defInt, defStr, lowest, highest, taken) QB_INT_ROW(key, type, defInt, lowest, highest, taken)
#define QB_SETTING_ROW_Switch(key, type, defInt, defStr, lowest, highest, taken) QB_INT_ROW(key, type, defInt, lowest, highest, taken)
#define QB_SETTING_ROW_Colour(key, type, defInt, defStr, lowest, highest, taken) QB_INT_ROW(key, type, defInt, lowest, highest, taken)
#define QB_SETTING_ROW_String(key, type, defInt, defStr, lowest, highest, taken) QB_STR_ROW(key, type, defStr, taken)
#define QB_SETTING_ROW_Password(key, type, defInt, defStr, lowest, highest, taken) QB_STR_ROW(key, type, defStr, taken)
#define QB_SETTING_ROW_Path(key, type, defInt, defStr, lowest, highest, taken) QB_STR_ROW(key, type, defStr, taken)
#define QB_SETTING_ROW_TimeString(key, type, defInt, defStr, lowest, highest, taken) QB_STR_ROW(key, type, defStr, taken)
#define QB_SETTING_ROW_LineList(key, type, defInt, defStr, lowest, highest, taken) QB_STR_ROW(key, type, defStr, taken)
#include "engine/settings.def"
#undef QB_SETTING

    // Keys of section MAIN owned elsewhere: the job list's column widths and order, bookmarks,
    // the main window, the drop window, the language choice and the helper's program path.
    for (int c = 0; c < kJobColumnCount; ++c) {
        const JobColumnInfo& col = ColumnInfo(c);
        t.push_back({col.widthKey, SettingType::Int, static_cast<uint32_t>(col.defaultWidth), "", false, nullptr, nullptr});
    }
// The ordinary rows expand to nothing on this second pass, or they would enter the table twice.
#define QB_SETTING(key, type, defInt, defStr, lowest, highest, taken)
#define QB_OWNED_SETTING(key, type, defInt, defStr) t.push_back({#key, SettingType::type, defInt, defStr, false, nullptr, nullptr});
#include "engine/settings.def"
#undef QB_OWNED_SETTING
#undef QB_SETTING
    return t;
}

}  // namespace

const std::vector<SettingDef>& AllSettings() {
    // Built once, even if threads race for the first call, and constant afterwards, so pointers
    // from FindSetting stay valid while the program runs.
    static const std::vector<SettingDef> table = BuildTable();
    return table;
}

// A linear search that ignores letter case; null for an unknown key.
const SettingDef* FindSetting(const std::string& key) {
    for (const auto& d : AllSettings())
        if (strcasecmp(d.key, key.c_str()) == 0) return &d;
    return nullptr;
}

std::string DefaultString(const SettingDef& def) {
    // The folder is found at run time, so a Path row's own default text is not used.
    if (def.type == SettingType::Path) return UserDownloadDir();
    return def.defStr;
}

void LoadDownloadSettings(ProfileStore& store, DownloadSettings& s, bool clamp) {
    for (const auto& d : AllSettings()) {
        if (!d.inRecord) continue;
        // Out of range a number does harm rather than nothing (no job starting, thousands of
        // threads, time-outs that expire at once), so it is taken at the nearest limit.
        if (d.intField) {
            const uint32_t v = store.GetProfileInt(kMainSection, d.Key(), d.defInt);
            // With `clamp` false the caller gets the number exactly as stored.
            s.*d.intField = clamp ? d.Clamp(v) : v;
        }
        else s.*d.strField = store.GetProfileString(kMainSection, d.Key(), DefaultString(d));
    }
}

void CopyLiveSettings(DownloadSettings& to, const DownloadSettings& from) {
    for (const auto& d : AllSettings()) {
        // Settings not marked Live keep the value `to` already has.
        if (!d.inRecord || d.taken != SettingTaken::Live) continue;
        if (d.intField) to.*d.intField = from.*d.intField;
        else to.*d.strField = from.*d.strField;
    }
}

void SaveDownloadSettings(ProfileStore& store, const DownloadSettings& s) {
    for (const auto& d : AllSettings()) {
        if (!d.inRecord) continue;
        if (d.intField) {
            uint32_t v = s.*d.intField;
            // Any non-zero switch is stored as 1, so a 5 in the field reads back as 1.
            if (d.type == SettingType::Switch) v = v ? 1 : 0;
            store.WriteProfileInt(kMainSection, d.Key(), v);
        } else {
            store.WriteProfileString(kMainSection, d.Key(), s.*d.strField);
        }
    }
}

// Reads "year-month-day-hour-minute-second"; leading zeros are optional, so "2024-3-9-7-5-0" is
// accepted.
bool ParseTimeString(const std::string& text, TimeFields& out) {
    int n = 0;
    TimeFields f{};
    // The %n is not counted in sscanf's result, so six means that all the fields were read.
    if (std::sscanf(text.c_str(), "%d-%d-%d-%d-%d-%d%n", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second, &n) != 6)
        return false;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour < 0 || f.hour > 23 || f.minute < 0 ||
        f.minute > 59 || f.second < 0 || f.second > 61 || f.year < 1970)
        return false;
    // Assigned only after the checks, so a failed parse leaves the caller's value untouched.
    out = f;
    return true;
}

}  // namespace qb
