/*
 * Reduces a job URL to a key in which only the scheme and the host are lowered, then uses that key
 * both to compare two jobs and to name a store section. Reserved names aside, two spellings that
 * compare as equal therefore share one section.
 */
#include "engine/url_match.h"

#include "engine/job_name.h"

namespace qb {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The length of "scheme" when the text begins with "scheme://", else 0.
size_t SchemeLength(const std::string& s) {
    if (s.empty() || !IsAsciiLetter(s[0])) return 0;
    size_t i = 1;
    while (i < s.size() && (IsAsciiLetter(s[i]) || (s[i] >= '0' && s[i] <= '9') || s[i] == '+' || s[i] == '-' || s[i] == '.'))
        ++i;
    return s.compare(i, 3, "://") == 0 ? i : 0;
}

void LowerRange(std::string& s, size_t from, size_t to) {
    for (size_t i = from; i < to && i < s.size(); ++i) s[i] = AsciiLower(s[i]);
}

}  // namespace

std::string JobUrlKey(const std::string& url) {
    const size_t scheme = SchemeLength(url);
    if (scheme == 0) return url;
    std::string key = url;
    LowerRange(key, 0, scheme);
    const size_t authority = scheme + 3;
    size_t end = key.find_first_of("/?#", authority);
    if (end == std::string::npos) end = key.size();
    // The user's name and password are theirs to spell; the host follows the last '@'.
    const size_t at = key.rfind('@', end == 0 ? 0 : end - 1);
    const size_t host = at != std::string::npos && at >= authority ? at + 1 : authority;
    size_t hostEnd;
    // An IPv6 literal such as "[2001:DB8::1]:80" has colons of its own, so its host runs to the
    // closing bracket; otherwise the first colon starts the port.
    if (host < key.size() && key[host] == '[') {
        const size_t close = key.find(']', host);
        hostEnd = close == std::string::npos || close > end ? end : close + 1;
    } else {
        hostEnd = key.find(':', host);
        if (hostEnd == std::string::npos || hostEnd > end) hostEnd = end;
    }
    LowerRange(key, host, hostEnd);
    return key;
}

bool SameJobUrl(const std::string& a, const std::string& b) {
    // A key is as long as its URL, so differing sizes settle the answer before a key is built.
    return a.size() == b.size() && JobUrlKey(a) == JobUrlKey(b);
}

std::string StoreSectionName(const std::string& section) {
    if (const char* reserved = ReservedSectionName(section)) return reserved;
    return JobUrlKey(section);
}

}  // namespace qb
