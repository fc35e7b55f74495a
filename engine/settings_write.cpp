/*
 * Turns a key and its value, given as text or already typed, into a SettingValue tied to its table
 * row, and carries it to the store or the record. Text enters through ParseSettingValue, which
 * finishes in CheckSettingValue. Values built by NumberSetting, TextSetting or RecordSettingValues
 * are unchecked, and StoreSettingValues and ApplySettingValue take what they get, so
 * CheckSettingValue has to run in between.
 */
#include "engine/settings_write.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "resources/string_table.h"

namespace qb {
namespace {

// A whole number: decimal (a leading '-' taken modulo 2^32, as window places are stored), or
// 0x hex where allowed.
bool ParseWhole(const std::string& text, bool allowHex, uint32_t& out) {
    if (text.empty()) return false;
    const char* p = text.c_str();
    const bool negative = *p == '-';
    if (negative) ++p;
    int base = 10;
    if (allowHex && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    // A lone "-" or "0x" has no digits left and is refused here.
    if (!*p) return false;
    // strtoull by itself would skip blanks, take a second sign and stop quietly at the first bad
    // character, so each character is checked first.
    for (const char* q = p; *q; ++q) {
        const bool ok = base == 10 ? (*q >= '0' && *q <= '9') : std::isxdigit(static_cast<unsigned char>(*q)) != 0;
        if (!ok) return false;
    }
    // strtoull sets errno on overflow but does not clear it; a stale value would refuse a good
    // number.
    errno = 0;
    const unsigned long long v = std::strtoull(p, nullptr, base);
    // A negative number may reach down to -2147483648: "-1" becomes 4294967295, while
    // "-2147483649" is refused.
    if (errno || v > 0xFFFFFFFFull || (negative && v > 0x80000000ull)) return false;
    out = negative ? static_cast<uint32_t>(-static_cast<long long>(v)) : static_cast<uint32_t>(v);
    return true;
}

bool HasLineFeed(const std::string& text) {
    return text.find('\n') != std::string::npos || text.find('\r') != std::string::npos;
}

}  // namespace

SettingRefusal CheckSettingValue(SettingValue& v) {
    if (!v.def) return SettingRefusal::UnknownKey;
    switch (v.def->type) {
    case SettingType::Switch:
        // Changes the caller's value, so the same object must be the one stored afterwards.
        v.number = v.number ? 1 : 0;
        break;
    case SettingType::Int:
    case SettingType::Colour:
        break;
    case SettingType::TimeString: {
        TimeFields f{};
        if (!ParseTimeString(v.text, f)) return SettingRefusal::NotATime;
        break;
    }
    case SettingType::LineList:
        v.text = JoinLineList(SplitLineList(v.text));
        break;
    case SettingType::String:
    case SettingType::Password:
    case SettingType::Path:
        if (HasLineFeed(v.text)) return SettingRefusal::LineFeed;
        break;
    }
    // Runs after the switch is normalised, so a switch given as 7 is judged as 1. A negative
    // number is judged in its wrapped form: -5 counts as 4294967291.
    if (IsIntegerType(v.def->type) && !v.def->InRange(v.number)) return SettingRefusal::OutOfRange;
    return SettingRefusal::None;
}

SettingRefusal ParseSettingValue(const std::string& key, const std::string& text, SettingValue& out) {
    // `out` is overwritten even when the value is then refused.
    out = SettingValue{FindSetting(key), 0, text};
    if (!out.def) return SettingRefusal::UnknownKey;
    if (IsIntegerType(out.def->type)) {
        const bool colour = out.def->type == SettingType::Colour;
        if (!ParseWhole(text, colour, out.number)) return colour ? SettingRefusal::NotAColour : SettingRefusal::NotANumber;
        out.text.clear();
    }
    return CheckSettingValue(out);
}

uint32_t SettingRefusalTextId(SettingRefusal refusal) {
    switch (refusal) {
    case SettingRefusal::None: break;
    case SettingRefusal::UnknownKey: return IDS_CLI_UNKNOWN_KEY;
    case SettingRefusal::NotANumber: return IDS_CLI_NOT_A_NUMBER;
    case SettingRefusal::NotAColour: return IDS_CLI_BAD_COLOUR;
    case SettingRefusal::NotATime: return IDS_CLI_BAD_TIME;
    case SettingRefusal::LineFeed: return IDS_CLI_NO_LINE_FEED;
    case SettingRefusal::OutOfRange: return IDS_CLI_OUT_OF_RANGE;
    case SettingRefusal::StoreFailed: break;  // the store's own failure text says it
    }
    return IDS_CLI_UNKNOWN_KEY;
}

SettingValue NumberSetting(const ProfileKey& key, uint32_t number) { return {FindSetting(key.name()), number, {}}; }

SettingValue TextSetting(const ProfileKey& key, std::string text) { return {FindSetting(key.name()), 0, std::move(text)}; }

std::vector<SettingValue> RecordSettingValues(const DownloadSettings& s) {
    std::vector<SettingValue> out;
    for (const SettingDef& d : AllSettings()) {
        // Keys owned by other subsystems have no field to read; a record row without an intField
        // is read through its strField.
        if (!d.inRecord) continue;
        if (d.intField) out.push_back({&d, s.*d.intField, {}});
        else out.push_back({&d, 0, s.*d.strField});
    }
    return out;
}

bool StoreSettingValues(ProfileStore& store, const std::vector<SettingValue>& values) {
    return store.WriteTogether([&] {
        bool ok = true;
        for (const SettingValue& v : values) {
            if (!v.def) continue;
            // The write stands before `&& ok`, so later values are still tried after a failure,
            // and one failure keeps the result false.
            ok = (IsIntegerType(v.def->type) ? store.WriteProfileInt(kMainSection, v.def->Key(), v.number)
                                             : store.WriteProfileString(kMainSection, v.def->Key(), v.text)) && ok;
        }
        return ok;
    });
}

void ApplySettingValue(DownloadSettings& s, const SettingValue& v) {
    if (!v.def || !v.def->inRecord) return;
    if (v.def->intField) s.*v.def->intField = v.number;
    else s.*v.def->strField = v.text;
}

}  // namespace qb
