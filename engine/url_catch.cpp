#include "engine/url_catch.h"


namespace qb {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    std::string_view end = text.substr(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (Lower(end[i]) != Lower(tail[i])) return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (size_t i = 0; i < head.size(); ++i)
        if (Lower(text[i]) != Lower(head[i])) return false;
    return true;
}

// The working copy of one candidate: "." and at most 18 characters of the suffix.
constexpr size_t kCandidateLimit = 20;

}  // namespace

bool SuffixMatches(std::string_view text, std::string_view list) {
    // A list longer than the setting's 255 characters is read to its end like any other: each
    // candidate is bounded on its own, so the length of the list cannot overrun anything.
    char candidate[kCandidateLimit];
    size_t length = 0;
    candidate[length++] = '.';
    for (char c : list) {
        if (c == ' ') {
            if (EndsWithNoCase(text, std::string_view(candidate, length))) return true;
            length = 1;
            continue;
        }
        candidate[length++] = c;
        if (length >= kCandidateLimit) return false;
    }
    return EndsWithNoCase(text, std::string_view(candidate, length));
}

bool HasCatchablePrefix(std::string_view text) {
    return StartsWithNoCase(text, "ftp") || StartsWithNoCase(text, "http");
}

bool IsAcceptableHandedOver(std::string_view text) {
    if (text.size() > kHandedOverMaxLength) return false;
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CutAtCharBoundary(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
}

}  // namespace qb
