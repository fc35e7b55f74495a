/*
 * Tests by ASCII rules alone whether a text may name a job: IsJobName looks for forbidden
 * characters, then for a leading scheme, then for a match in the table of reserved names.
 */
#include "engine/job_name.h"

#include "engine/settings.h"

namespace qb {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The store compares section names by ASCII letters only; strcasecmp would follow the locale.
bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    // Both must end together: "Tips" against "Tip" stops at i = 3 with a letter left over, so they
    // differ.
    return i == a.size() && !b[i];
}

// scheme = letter *( letter / digit / "+" / "-" / "." ), then "://".
bool BeginsWithScheme(const std::string& text) {
    if (text.empty() || !IsAsciiLetter(text[0])) return false;
    size_t i = 1;
    while (i < text.size() && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    // compare clips at the end of the text, so "http:/" yields ":/" and is refused without a
    // length check.
    return text.compare(i, 3, "://") == 0;
}

}  // namespace

const char* ReservedSectionName(const std::string& name) {
    static const char* const kReserved[] = {kMainSection, kTipSection, "Recent File List", "Settings"};
    for (const char* r : kReserved)
        if (EqualsIgnoringAsciiCase(name, r)) return r;
    return nullptr;
}

bool IsReservedSection(const std::string& name) { return ReservedSectionName(name) != nullptr; }

bool IsJobName(const std::string& text) {
    // The length 3 keeps the NUL in the search set; built from the bare literal, the string would
    // end before it.
    if (text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos) return false;
    return BeginsWithScheme(text) && !IsReservedSection(text);
}

}  // namespace qb
