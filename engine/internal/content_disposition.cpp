/*
 * Turns what a server sends into a file name that can be created in a folder, and judges the names
 * found in URLs. FileNameFromContentDisposition splits the header value into parameters, decodes
 * the extended form, and passes the candidates through SanitizeServerFileName until one is not
 * empty. IsPlainFileName uses the same rules as a test instead of a repair. The functions share no
 * state; a header value that yields no name gives nullopt.
 */
#include "engine/internal/content_disposition.h"

#include <strings.h>

#include <cctype>
#include <vector>

#include "engine/printable_text.h"
#include "engine/url_file_name.h"

namespace qb {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Param {
    std::string name;
    std::string value;
};

// The parameters after the disposition type; quoted strings may hold ';' and backslash escapes.
std::vector<Param> SplitParams(const std::string& value) {
    std::vector<Param> out;
    size_t i = value.find(';');
    while (i != std::string::npos && i < value.size()) {
        ++i;
        const size_t eq = value.find_first_of("=;", i);
        // A piece without '=' is skipped: i stays on its ';' or becomes npos, which ends the loop.
        if (eq == std::string::npos || value[eq] == ';') {
            i = eq;
            continue;
        }
        Param p;
        p.name = Trim(value.substr(i, eq - i));
        size_t j = eq + 1;
        while (j < value.size() && IsSpace(value[j])) ++j;
        if (j < value.size() && value[j] == '"') {
            ++j;
            while (j < value.size() && value[j] != '"') {
                // The backslash is dropped and the next character taken as it is, so an escaped
                // quote does not end the string: "a\"b;c" gives a"b;c.
                if (value[j] == '\\' && j + 1 < value.size()) ++j;
                p.value += value[j++];
            }
            i = value.find(';', j);
        } else {
            const size_t end = value.find(';', j);
            p.value = Trim(value.substr(j, end == std::string::npos ? std::string::npos : end - j));
            i = end;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// charset'language'percent-encoded-bytes; only UTF-8 and ISO-8859-1 are defined for it.
std::optional<std::string> DecodeExtValue(const std::string& v) {
    const size_t q1 = v.find('\'');
    if (q1 == std::string::npos) return std::nullopt;
    const size_t q2 = v.find('\'', q1 + 1);
    if (q2 == std::string::npos) return std::nullopt;
    const std::string charset = v.substr(0, q1);
    const bool utf8 = strcasecmp(charset.c_str(), "UTF-8") == 0;
    const bool latin1 = strcasecmp(charset.c_str(), "ISO-8859-1") == 0;
    if (!utf8 && !latin1) return std::nullopt;
    std::string bytes;
    for (size_t i = q2 + 1; i < v.size(); ++i) {
        if (v[i] == '%') {
            // Both digits must be there: a value ending in %4 is refused as a whole, not just that
            // byte.
            if (i + 2 >= v.size()) return std::nullopt;
            const int hi = HexValue(v[i + 1]), lo = HexValue(v[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            bytes += v[i];
        }
    }
    if (utf8) return bytes;
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A Latin-1 byte equals its code point, so those from 0x80 up take two UTF-8 bytes:
            // 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Cuts to at most `limit` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& s, size_t limit) {
    if (s.size() <= limit) return;
    // s[end] is the first byte to be dropped. If it continues a sequence, end moves back to the
    // lead byte so the whole character goes: with limit 255, a two-byte character at 254 and 255
    // cuts the name to 254 bytes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    s.resize(end);
}

}  // namespace

std::string SanitizeServerFileName(const std::string& name) {
    const size_t sep = name.find_last_of("/\\");
    std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
    std::string out;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    // Trimmed before the dots are counted, or a space in front would shield them: " .profile"
    // becomes "profile".
    out = Trim(out);
    // A leading dot would make a hidden file, or name the folder itself ("." and "..").
    size_t dots = 0;
    while (dots < out.size() && out[dots] == '.') ++dots;
    out.erase(0, dots);
    CutUtf8(out, 255);
    return out;
}

std::optional<std::string> FileNameFromContentDisposition(const std::string& value) {
    std::optional<std::string> plain, extended;
    for (const Param& p : SplitParams(value)) {
        // A filename* that fails to decode leaves extended empty, so a later one still gets its
        // chance; once one has decoded, further ones are ignored.
        if (strcasecmp(p.name.c_str(), "filename*") == 0 && !extended) {
            extended = DecodeExtValue(p.value);
        } else if (strcasecmp(p.name.c_str(), "filename") == 0 && !plain) {
            plain = p.value;
        }
    }
    for (const auto* candidate : {&extended, &plain}) {
        if (!*candidate) continue;
        // An extended name that sanitizes to nothing, such as "..", falls through to the plain
        // one.
        std::string name = SanitizeServerFileName(**candidate);
        if (!name.empty()) return name;
    }
    return std::nullopt;
}

bool UrlNameIsGeneric(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t pathStart = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart == std::string::npos) return true;
    const size_t query = url.find_first_of("?#", pathStart);
    // A '?' settles the matter whatever the path says, while a '#' only ends the path: /a.zip?x is
    // generic, /a.zip#x is judged by a.zip.
    if (query != std::string::npos && url[query] == '?') return true;
    const std::string path = url.substr(pathStart, query == std::string::npos ? std::string::npos : query - pathStart);
    const std::string last = path.substr(path.rfind('/') + 1);
    if (last.empty()) return true;
    const size_t dot = last.rfind('.');
    // A name whose only dot comes first, such as .profile, counts as having no suffix.
    if (dot == std::string::npos || dot == 0) return true;
    const std::string suffix = last.substr(dot + 1);
    static const char* const kPageSuffixes[] = {"php", "php3", "php4", "php5", "phtml", "asp", "aspx", "cgi", "jsp",
                                                "pl", "py", "do", "action", "htm", "html", "shtml"};
    for (const char* s : kPageSuffixes)
        if (strcasecmp(suffix.c_str(), s) == 0) return true;
    return false;
}

// Declared with the URL's names (engine/url_file_name.h); the server-name rules live here.
bool IsPlainFileName(const std::string& name) {
    // A name is plain when neither call changes it, so "a/b" and ".x" both fail.
    return !name.empty() && SanitizeServerFileName(name) == name && PrintableText(name) == name;
}

}  // namespace qb
