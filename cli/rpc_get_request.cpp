/*
 * Reads a JSON-RPC call from the query string of a GET request. ParseGetRequest splits the query
 * into pairs, percent-decodes the values and passes params on through Base64Decode. Bad params or
 * a bad callback name do not stop the parsing; they set a flag in the result, which the caller has
 * to check.
 */
#include "cli/rpc_get_request.h"

#include "engine/job_url.h"

namespace qb::cli {
namespace {

// Accepts the standard and the URL-safe alphabet, even mixed. -1 marks anything else, "="
// included.
int Sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// The callback's text goes verbatim into a script: only a dotted name of identifier characters,
// so that the answer can be nothing but a call of it.
bool ScriptName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    // `start` is true where a new part of the name must begin, so "a.b1" passes while "1a", ".a",
    // "a..b" and "a." are refused.
    bool start = true;
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
        const bool digit = c >= '0' && c <= '9';
        if (c == '.') {
            if (start) return false;
            start = true;
            continue;
        }
        if (!letter && !(digit && !start)) return false;
        start = false;
    }
    return !start;
}

}  // namespace

// Gathers six bits per character and emits a byte once eight are there: "QQ==" gives 16 and 16,
// twelve bits, of which the upper eight are 65, "A", and the last four are dropped. Missing
// padding is accepted. On false, `out` may hold the part decoded so far.
bool Base64Decode(const std::string& in, std::string& out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t i = 0;
    for (; i < in.size() && in[i] != '='; ++i) {
        const int v = Sextet(in[i]);
        if (v < 0) return false;
        // Old bits shifted out at the top have already been emitted, since fewer than eight are
        // pending here.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    for (; i < in.size(); ++i)
        if (in[i] != '=') return false;
    return true;
}

GetRequest ParseGetRequest(const std::string& query) {
    GetRequest g;
    size_t at = 0;
    // `<=` lets an empty query pass through once as an empty pair; `at` then lies beyond the end
    // and stops the loop.
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        at = end + 1;
        // Only the first "=" separates, so base64 padding stays in the value. The key is compared
        // without decoding.
        const size_t eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : PercentDecoded(pair.substr(eq + 1));
        if (key == "method") {
            g.method = value;
        } else if (key == "id") {
            g.id = value;
        } else if (key == "params") {
            std::string text;
            if (Base64Decode(value, text)) g.params = std::move(text);
            else g.badParams = true;
        } else if (key == "jsoncallback") {
            g.callback = value;
        }
    }
    // Checked after the loop, so the last callback given is the one that counts. A refused name is
    // cleared, so its text does not travel on in the result.
    if (!g.callback.empty() && !ScriptName(g.callback)) {
        g.badCallback = true;
        g.callback.clear();
    }
    return g;
}

}  // namespace qb::cli
