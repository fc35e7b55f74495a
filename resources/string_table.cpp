/*
 * Builds a constant table of texts from string_table.def and answers lookups by id, asking a
 * replaceable lookup before the table. That lookup is the only state that changes, and
 * g_lookupMutex guards it; the table is read without a lock. The two formatting helpers work just
 * on what the caller passes.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qb {
namespace {

const StringEntry kStrings[] = {
#define QB_STRING(name, id, text) {id, text},
#define QB_TEXT(id, text) {id, text},
#include "resources/string_table.def"
#undef QB_TEXT
#undef QB_STRING
};

std::mutex g_lookupMutex;
StringLookup g_lookup;

}  // namespace

const StringEntry* BuiltinStrings(size_t& count) {
    count = sizeof(kStrings) / sizeof(kStrings[0]);
    return kStrings;
}

void SetStringLookup(StringLookup lookup) {
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

std::string LoadString(uint32_t id) {
    {
        // The lock stays held while the lookup runs, so a lookup must not call LoadString or
        // SetStringLookup: std::mutex is not recursive.
        std::lock_guard<std::mutex> lock(g_lookupMutex);
        if (g_lookup) {
            std::string text;
            if (g_lookup(id, text)) return text;
        }
    }
    for (const auto& e : kStrings)
        if (e.id == id) return e.text;
    return {};
}

// "%2 of %s%%" with {"a", "b"} gives "b of a%": a numbered placeholder does not advance the %s
// counter. A placeholder without an argument vanishes; a '%' before another character, or at the
// end, stays.
std::string FormatString(const std::string& pattern, std::initializer_list<std::string> args) {
    std::vector<std::string> a(args);
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            char d = pattern[i + 1];
            if (d >= '1' && d <= '9') {
                size_t k = static_cast<size_t>(d - '1');
                if (k < a.size()) out += a[k];
                ++i;
                continue;
            }
            if (d == 's') {
                if (next < a.size()) out += a[next++];
                ++i;
                continue;
            }
            if (d == '%') { out += '%'; ++i; continue; }
        }
        out += c;
    }
    return out;
}

std::string WithDetail(const std::string& text, const std::string& detail) {
    if (detail.empty() || text.empty() || text.back() == ' ') return text + detail;
    return text + " " + detail;
}

}  // namespace qb
