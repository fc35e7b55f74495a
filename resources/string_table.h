#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace qb {

// The names of the string table's ids, generated from the table itself so that a name and its
// text cannot drift apart; rows without a name are reached by number.
enum StringId : uint32_t {
#define QB_STRING(name, id, text) name = id,
#define QB_TEXT(id, text)
#include "resources/string_table.def"
#undef QB_TEXT
#undef QB_STRING
};

// The text of a string-table id, or "" for an unknown id.
std::string LoadString(uint32_t id);

// A front end that loads a language module replaces the lookup; ids it does not know fall back
// to the built-in table.
using StringLookup = std::function<bool(uint32_t id, std::string& text)>;
void SetStringLookup(StringLookup lookup);

// The built-in table, for tools that export or check translations.
struct StringEntry { uint32_t id; const char* text; };
const StringEntry* BuiltinStrings(size_t& count);

// Replaces %1..%9 and then each %s in turn with the arguments.
std::string FormatString(const std::string& pattern, std::initializer_list<std::string> args);

// A status text followed by its detail (a server's reply line, a reason): one blank between the
// two unless the text ends in one, so every "Error: ..." reads the same way.
std::string WithDetail(const std::string& text, const std::string& detail);

}  // namespace qb
