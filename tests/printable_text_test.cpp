#include <gtest/gtest.h>

#include "engine/printable_text.h"

namespace qb {
namespace {

TEST(PrintableTextTest, ControlsAndBrokenUtf8BecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Error:HTTP/1.1 404 Not Found", "Error:HTTP/1.1 404 Not Found"},
        {"", ""},
        // Valid UTF-8 stays, up to four bytes a character.
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xA6", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\xA6"},
        {"\xC2\xA0nbsp \xF4\x8F\xBF\xBF", "\xC2\xA0nbsp \xF4\x8F\xBF\xBF"},
        // C0 controls, DEL and a terminal's escape sequences.
        {"HTTP/1.1 500 \aBad\x1b[2J\x1b]0;title\a", "HTTP/1.1 500 " + r + "Bad" + r + "[2J" + r + "]0;title" + r},
        {std::string("a\0b\tc\rd\ne\x7f", 10), "a" + r + "b" + r + "c" + r + "d" + r + "e" + r},
        // C1 controls as UTF-8 (U+009B starts a control sequence on 8-bit terminals).
        {"x\xC2\x9B" "31m\xC2\x85y", "x" + r + "31m" + r + "y"},
        // Bytes that are no UTF-8: each stands for one replacement.
        {"\x9B" "31m", r + "31m"},
        {"\xFF\xFE", r + r},
        {"\xC3", r},                          // cut short at the end
        {"\xE2\x82", r + r},                  // cut short at the end
        {"\xC0\xAF \xE0\x80\xAF", r + r + " " + r + r + r},  // overlong forms
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\xC3(", r + "("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(PrintableText(c.in), c.out);
    }
}

TEST(PrintableTextTest, EscapedTextWritesOutEveryControlAndBrokenByte) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain name.bin", "plain name.bin"},
        {"", ""},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"x\x1b[31mred\x1b]0;title\a", "x\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
        // A C1 control is written byte by byte; a lone byte that is no UTF-8 likewise.
        {"x\xC2\x9B" "31m", "x\\xc2\\x9b31m"},
        {"\x9B" "31m\xFF", "\\x9b31m\\xff"},
        {"back\\slash", "back\\slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(EscapedText(c.in), c.out);
    }
}

}  // namespace
}  // namespace qb
