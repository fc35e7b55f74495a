/*
 * Turns the header fields of an HTTP answer into mirror URLs, the URL of a Metalink document and a
 * whole-file hash. Both entry points first cut each field value into members with a splitter that
 * knows quotes and angle brackets. The link side then walks a member with one index that the small
 * readers move forward, and resolves the reference against the answer's URL. The digest side turns
 * base64 into hex and keeps the strongest hash of the right length. A member that cannot be used
 * is passed over without giving up the others, and nothing is kept between calls.
 */
#include "engine/internal/metalink_http.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "engine/internal/url_reference.h"

namespace qb {

namespace {

std::string Lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
}

// A token or a quoted string (RFC 9110 5.6.4) at i; false when neither is there.
bool ReadValue(const std::string& s, size_t& i, std::string& out) {
    out.clear();
    if (i < s.size() && s[i] == '"') {
        for (++i; i < s.size(); ++i) {
            // A backslash takes the next character as it stands, so an escaped quote joins the
            // value instead of ending it.
            if (s[i] == '\\' && i + 1 < s.size()) out += s[++i];
            else if (s[i] == '"') return ++i, true;
            else out += s[i];
        }
        return false;  // no closing quote
    }
    // An unquoted value ends before a semicolon, comma or blank; i stays on that character, and
    // the caller goes on from there.
    const size_t from = i;
    while (i < s.size() && s[i] != ';' && s[i] != ',' && s[i] != ' ' && s[i] != '\t') ++i;
    out = s.substr(from, i - from);
    return !out.empty();
}

std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Standard base64 (padding required by length) into hex; empty when it does not decode.
std::string Base64ToHex(std::string b64) {
    b64.erase(std::remove_if(b64.begin(), b64.end(), [](unsigned char c) { return std::isspace(c); }), b64.end());
    // Four characters decode to three bytes, so the 256 allowed here give at most 192, which fits
    // the 200-byte buffer below.
    if (b64.empty() || b64.size() % 4 != 0 || b64.size() > 256) return {};
    for (unsigned char c : b64)
        if (!std::isalnum(c) && c != '+' && c != '/' && c != '=') return {};
    unsigned char out[200];
    const int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return {};
    // EVP_DecodeBlock counts the padding's bytes as zeros.
    size_t len = static_cast<size_t>(n);
    // A SHA-256 hash of 32 bytes comes as 44 characters with one '=': the decoder returns 33, less
    // one is 32. An MD5 hash has 24 characters with two: 18 less two is 16.
    if (b64.back() == '=') --len;
    if (b64.size() >= 2 && b64[b64.size() - 2] == '=') --len;
    return Hex(out, len);
}

// Splits a field value at the commas that separate its members (none inside quotes).
std::vector<std::string> Members(const std::string& value) {
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false, inUri = false;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // An escaped pair is copied whole, so its quote does not end the string. The backslash
        // stays in because ReadValue resolves the escape later.
        if (quoted && c == '\\' && i + 1 < value.size()) {
            cur += c;
            cur += value[++i];
            continue;
        }
        if (!inUri && c == '"') quoted = !quoted;
        if (!quoted && c == '<') inUri = true;
        if (!quoted && c == '>') inUri = false;
        if (c == ',' && !quoted && !inUri) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    // The last member has no comma behind it. An empty value therefore gives one empty member,
    // which both callers pass over.
    out.push_back(cur);
    return out;
}

}  // namespace

AnswerLinks ParseLinkFields(const std::vector<std::string>& values, const std::string& base) {
    AnswerLinks links;
    size_t seen = 0;
    for (const std::string& value : values) {
        for (const std::string& member : Members(value)) {
            // Counts members, usable or not, over all values. The break leaves only this value's
            // loop, but the count stays above the limit, so later values end at their first
            // member.
            if (++seen > kMaxAnswerLinks) break;
            size_t i = 0;
            SkipBlanks(member, i);
            if (i >= member.size() || member[i] != '<') continue;
            const size_t close = member.find('>', i);
            if (close == std::string::npos) continue;
            const std::string ref = member.substr(i + 1, close - i - 1);
            i = close + 1;
            std::string rel, type;
            // A link without a usable pri= sorts behind those that give a lower number.
            int priority = 999999;
            while (true) {
                SkipBlanks(member, i);
                if (i >= member.size() || member[i] != ';') break;
                ++i;
                SkipBlanks(member, i);
                const size_t nameFrom = i;
                while (i < member.size() && member[i] != '=' && member[i] != ';' && member[i] != ' ') ++i;
                const std::string name = Lower(member.substr(nameFrom, i - nameFrom));
                std::string v;
                SkipBlanks(member, i);
                if (i < member.size() && member[i] == '=') {
                    ++i;
                    SkipBlanks(member, i);
                    // A missing or unclosed value ends the parameters, but the link is still
                    // judged by those read so far.
                    if (!ReadValue(member, i, v)) break;
                }
                if (name == "rel" && rel.empty()) rel = Lower(v);
                else if (name == "type" && type.empty()) type = Lower(v);
                else if (name == "pri") {
                    // Six digits at most keep std::stoi within the range of int; "0" leaves the
                    // default in place.
                    if (!v.empty() && v.size() <= 6 && std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); })) {
                        const int p = std::stoi(v);
                        if (p >= 1) priority = p;
                    }
                }
            }
            if (ref.empty() || ref.size() > 8192) continue;
            // Refuses blanks, control characters and DEL; bytes from 0x80 up pass, which is why
            // the loop reads unsigned characters.
            bool clean = true;
            for (unsigned char c : ref) clean = clean && c > 0x20 && c != 0x7f;
            if (!clean) continue;
            const std::string url = ResolveUrlReference(base, ref);
            if (!IsFetchableUrl(url)) continue;
            // rel holds a list of relation types separated by blanks.
            const std::string rels = " " + rel + " ";
            if (rels.find(" duplicate ") != std::string::npos) links.duplicates.push_back({url, priority});
            if (rels.find(" describedby ") != std::string::npos && type == "application/metalink4+xml" && links.describedBy.empty())
                links.describedBy = url;
        }
    }
    // Stable, so that links of equal priority keep the order in which the answer named them.
    std::stable_sort(links.duplicates.begin(), links.duplicates.end(),
                     [](const DuplicateLink& a, const DuplicateLink& b) { return a.priority < b.priority; });
    return links;
}

std::optional<MetalinkHash> DigestOfAnswer(const std::vector<std::string>& digest, const std::vector<std::string>& reprDigest) {
    std::optional<MetalinkHash> best;
    auto consider = [&](const std::string& typeName, const std::string& b64) {
        const std::string type = CanonicalHashType(typeName);
        if (type.empty()) return;
        const std::string hex = Base64ToHex(b64);
        // A cut or wrongly labelled value fails here: sha-256, for one, has to give 64 hex digits.
        if (hex.size() != HashHexLength(type)) return;
        // Only a stronger type replaces the hash held, so the first of two equally strong ones
        // stays.
        if (!best || HashStrength(type) > HashStrength(best->type)) best = MetalinkHash{type, hex};
    };
    // Repr-Digest: a dictionary of byte sequences, "sha-256=:BASE64:".
    for (const std::string& value : reprDigest) {
        for (std::string member : Members(value)) {
            const size_t eq = member.find('=');
            if (eq == std::string::npos) continue;
            std::string name = member.substr(0, eq), v = member.substr(eq + 1);
            name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }), name.end());
            // The base64 text lies between the first and the last colon, so parameters behind it
            // are ignored. A single colon gives b == a and is refused.
            const size_t a = v.find(':'), b = v.rfind(':');
            if (a == std::string::npos || b <= a) continue;
            consider(name, v.substr(a + 1, b - a - 1));
        }
    }
    // One usable Repr-Digest value settles it, even if Digest names a stronger type.
    if (best) return best;
    // Digest: "SHA-256=BASE64" members; the value may hold '=' of its padding.
    for (const std::string& value : digest) {
        for (std::string member : Members(value)) {
            const size_t eq = member.find('=');
            if (eq == std::string::npos) continue;
            std::string name = member.substr(0, eq);
            name.erase(std::remove_if(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c); }), name.end());
            consider(name, member.substr(eq + 1));
        }
    }
    return best;
}

}  // namespace qb
