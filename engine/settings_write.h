#pragma once
// A value of a setting on its way into the store, read and checked against its row of
// engine/settings.def. Every writer of settings (the CLI's set, serve, the Options sheet, the
// desktop's toggles) goes through these and JobListCore::ChangeSettings.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/settings.h"

namespace qb {

class ProfileStore;

struct SettingValue {
    const SettingDef* def = nullptr;
    uint32_t number = 0;  // the value of an integer type (Int, Switch, Colour)
    std::string text;     // the value of every other type
};

// Why a value was not taken.
enum class SettingRefusal {
    None,
    UnknownKey,   // no row has that key
    NotANumber,   // an integer type given something else
    NotAColour,
    NotATime,     // not six numbers of a time
    LineFeed,     // a line feed in a one-line value
    OutOfRange,   // a number outside the row's lowest..highest
    StoreFailed,  // checked, but the store refused it: nothing changed
};

// Reads `text` as the row of `key` types it (case-insensitive key): a whole number in decimal (a
// leading '-' for a window place left of or above the screen), a colour in decimal or 0x hex, a
// switch as 0 or 1 (any other number is on), a time string, one line of text, or a line list with
// its entries on lines of their own. Checked as CheckSettingValue checks it.
SettingRefusal ParseSettingValue(const std::string& key, const std::string& text, SettingValue& out);
// A value given typed: a number within the row's range (a switch made 0 or 1), a string without a
// line feed (a line list's entries made one to a line), a time string that reads as a time.
SettingRefusal CheckSettingValue(SettingValue& value);

// The string id of a refusal's text; OutOfRange's takes the key, the lowest and the highest.
// StoreFailed has none: the store's failure text says it.
uint32_t SettingRefusalTextId(SettingRefusal refusal);

// A value of a key of the table; `def` is null when the key is not in it.
SettingValue NumberSetting(const ProfileKey& key, uint32_t number);
SettingValue TextSetting(const ProfileKey& key, std::string text);
// Every key of the record with its value in `s`, in the table's order (the Options sheet's OK).
std::vector<SettingValue> RecordSettingValues(const DownloadSettings& s);

// Stores the values in section MAIN in one transaction; false (nothing stored) when the store
// refused. The values are stored as given: check them first.
bool StoreSettingValues(ProfileStore& store, const std::vector<SettingValue>& values);
// Puts a value into the record; a key the record does not hold (owned by another subsystem) is
// left to its owner.
void ApplySettingValue(DownloadSettings& s, const SettingValue& value);

}  // namespace qb
