/*
 * Resolves a URI reference by cutting it and its base into five parts, choosing each part from one
 * or the other, and joining the choice back into text. Nothing is percent-decoded, case-folded or
 * rejected on the way: a string that fits no other part simply becomes a path. The functions share
 * no state, so each result depends on the arguments alone.
 */
#include "engine/internal/url_reference.h"

#include <optional>

namespace qb {
namespace {

// The five parts of a URI reference (RFC 3986 appendix B); an absent part is not an empty one.
struct UriParts {
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsSchemeChar(char c) { return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Reads left to right, with i at the first character not yet taken. Only delimiters are dropped,
// and Join puts them back, so joining an unchanged split gives s again.
UriParts Split(const std::string& s) {
    UriParts p;
    size_t i = 0;
    // A scheme is a letter and scheme characters before the first ':' that precedes any '/', '?'
    // or '#'; "a/b:c" is a path.
    const size_t colon = s.find_first_of(":/?#");
    if (colon != std::string::npos && colon > 0 && s[colon] == ':' && IsAlpha(s[0])) {
        bool ok = true;
        for (size_t k = 1; k < colon && ok; ++k) ok = IsSchemeChar(s[k]);
        if (ok) {
            p.scheme = s.substr(0, colon);
            i = colon + 1;
        }
    }
    // After a bare "a:" i equals s.size(), which compare still accepts as an empty rest.
    if (s.compare(i, 2, "//") == 0) {
        const size_t end = s.find_first_of("/?#", i + 2);
        p.authority = s.substr(i + 2, (end == std::string::npos ? s.size() : end) - i - 2);
        i = end == std::string::npos ? s.size() : end;
    }
    const size_t pathEnd = s.find_first_of("?#", i);
    p.path = s.substr(i, (pathEnd == std::string::npos ? s.size() : pathEnd) - i);
    i = pathEnd == std::string::npos ? s.size() : pathEnd;
    if (i < s.size() && s[i] == '?') {
        const size_t end = s.find('#', i);
        p.query = s.substr(i + 1, (end == std::string::npos ? s.size() : end) - i - 1);
        i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size() && s[i] == '#') p.fragment = s.substr(i + 1);
    return p;
}

std::string Join(const UriParts& p) {
    std::string out;
    if (p.scheme) out += *p.scheme + ":";
    if (p.authority) out += "//" + *p.authority;
    out += p.path;
    if (p.query) out += "?" + *p.query;
    if (p.fragment) out += "#" + *p.fragment;
    return out;
}

// Section 5.2.3: the reference's path beside the base's last segment.
std::string Merge(const UriParts& base, const std::string& path) {
    if (base.authority && base.path.empty()) return "/" + path;
    const size_t slash = base.path.rfind('/');
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

}  // namespace

// Moves segments from in to out, a ".." taking back the last one: "/a/b/../c" builds "/a/b", falls
// back to "/a" and ends as "/a/c". Extra ".." segments find out empty and change nothing.
std::string RemoveDotSegments(const std::string& path) {
    std::string in = path, out;
    auto dropLastSegment = [&] {
        const size_t slash = out.rfind('/');
        out.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0) in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0) in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0) in.erase(0, 2);
        else if (in == "/.") in = "/";
        else if (in.compare(0, 4, "/../") == 0) {
            // The fourth character stays, as the slash that opens the next segment.
            in.erase(0, 3);
            dropLastSegment();
        } else if (in == "/..") {
            in = "/";
            dropLastSegment();
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // Searching past a leading slash makes n at least 1, so each pass shortens in and the
            // loop ends.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            const size_t n = next == std::string::npos ? in.size() : next;
            out += in.substr(0, n);
            in.erase(0, n);
        }
    }
    return out;
}

std::string ResolveUrlReference(const std::string& baseText, const std::string& reference) {
    const UriParts base = Split(baseText);
    const UriParts r = Split(reference);
    UriParts t;
    if (r.scheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        t.scheme = base.scheme;
        if (r.authority) {
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.query = r.query;
        } else {
            t.authority = base.authority;
            if (r.path.empty()) {
                t.path = base.path;
                // A lone "?" has a present, empty query, which replaces the base's; "#f" has none
                // and keeps it.
                t.query = r.query ? r.query : base.query;
            } else {
                t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(base, r.path));
                t.query = r.query;
            }
        }
    }
    // The base's own fragment is never carried over.
    t.fragment = r.fragment;
    return Join(t);
}

}  // namespace qb
