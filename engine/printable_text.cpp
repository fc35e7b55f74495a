#include "engine/printable_text.h"

#include <cstdint>

namespace qb {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when the bytes there form none.
size_t SequenceLength(std::string_view text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t b0 = byte(i);
    size_t n;
    uint8_t lo = 0x80, hi = 0xBF;  // the range the second byte must fall in
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return n;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = SequenceLength(text, i);
        const auto b0 = static_cast<uint8_t>(text[i]);
        // C1 controls (U+0080..U+009F) are two bytes, 0xC2 then 0x80..0x9F: 8-bit terminals take
        // U+009B as the start of a control sequence.
        const bool control = (n == 1 && (b0 < 0x20 || b0 == 0x7F)) ||
                             (n == 2 && b0 == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0);
        if (n == 0) {
            out += kReplacement;
            ++i;
        } else if (control) {
            out += kReplacement;
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string EscapedText(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto hex = [&](uint8_t b) {
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
    };
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = SequenceLength(text, i);
        const auto b0 = static_cast<uint8_t>(text[i]);
        if (n == 0) {
            hex(b0);
            ++i;
        } else if (n == 1 && (b0 < 0x20 || b0 == 0x7F)) {
            if (b0 == '\n') out += "\\n";
            else if (b0 == '\r') out += "\\r";
            else if (b0 == '\t') out += "\\t";
            else hex(b0);
            ++i;
        } else if (n == 2 && b0 == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
            hex(b0);
            hex(static_cast<uint8_t>(text[i + 1]));
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace qb
