#include <gtest/gtest.h>

#include <string>

#include "engine/url_catch.h"

namespace qb {
namespace {

const char* const kDefaultList = "ZIP EXE BIN GZ Z TAR ARJ LZH MP3";

struct SuffixCase {
    std::string text;
    std::string list;
    bool match;
};

TEST(SuffixTest, TableOfCases) {
    const std::string nineteen(19, 'x');
    const std::string eighteen(18, 'x');
    // Past the setting's 255 characters: many candidates that miss, then one that hits.
    std::string longList;
    while (longList.size() < 300) longList += "ABCDEFGH ";
    const std::string longListWithHit = longList + "ISO";
    const SuffixCase cases[] = {
        {"http://h/a.zip", kDefaultList, true},
        {"http://h/a.ZIP", kDefaultList, true},
        {"http://h/SETUP.EXE", kDefaultList, true},
        {"http://h/a.tar.gz", kDefaultList, true},
        {"http://h/a.Z", kDefaultList, true},
        {"HTTP://H/SONG.MP3", kDefaultList, true},
        {"http://h/page.html", kDefaultList, false},
        {"http://h/page.html", std::string(kDefaultList) + " HTML", true},
        {"http://h/a.zip ", kDefaultList, false},      // the suffix must end the text
        {"http://h/a.zip\n", kDefaultList, false},
        {"http://h/azip", kDefaultList, false},        // the full stop belongs to the suffix
        {"zip", kDefaultList, false},                  // shorter than ".zip"
        {".zip", kDefaultList, true},
        // Two blanks, or a blank at the end, make the candidate "." alone.
        {"http://h/dir.", "ZIP  EXE", true},
        {"http://h/dir.", "ZIP ", true},
        {"http://h/dir", "ZIP  EXE", false},
        {"http://h/a.exe", "ZIP  EXE", true},
        // An empty list matches only texts ending with a full stop.
        {"http://h/a.", "", true},
        {"http://h/a.zip", "", false},
        // A suffix of 18 characters still fits; one of 19 ends the test, after earlier candidates.
        {"http://h/a." + eighteen, eighteen, true},
        {"http://h/a." + nineteen, nineteen, false},
        {"http://h/a.zip", nineteen + " ZIP", false},
        {"http://h/a.zip", "ZIP " + nineteen, true},
        {"http://h/a.iso", longListWithHit, true},
        {"http://h/a.zip", longList, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuffixMatches(c.text, c.list), c.match) << "text \"" << c.text << "\" list \"" << c.list << "\"";
    }
}

TEST(SuffixTest, PrefixComparedWithoutCase) {
    for (const char* yes : {"http://h/a", "HTTP://H/A", "https://h/a", "ftp://h/a", "FTP.example.org/a", "ftphost/x"})
        EXPECT_TRUE(HasCatchablePrefix(yes)) << yes;
    for (const char* no : {"", "ft", "htt", " http://h/a", "file:///tmp/a", "www.example.org/a.zip"})
        EXPECT_FALSE(HasCatchablePrefix(no)) << no;
}

TEST(HandedOverTest, RefusesBreaksNulAndOverlongStrings) {
    EXPECT_TRUE(IsAcceptableHandedOver("http://h/a.zip"));
    EXPECT_TRUE(IsAcceptableHandedOver(""));
    EXPECT_TRUE(IsAcceptableHandedOver(std::string(kHandedOverMaxLength, 'a')));
    EXPECT_FALSE(IsAcceptableHandedOver(std::string(kHandedOverMaxLength + 1, 'a')));
    EXPECT_FALSE(IsAcceptableHandedOver("http://h/a\r\nHost: x"));
    EXPECT_FALSE(IsAcceptableHandedOver("http://h/a\n"));
    EXPECT_FALSE(IsAcceptableHandedOver(std::string("http://h/a\0b", 12)));
}

TEST(HandedOverTest, CutKeepsWholeCharacters) {
    const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC";  // three two-byte characters
    EXPECT_EQ(CutAtCharBoundary(umlauts, 6), umlauts);
    EXPECT_EQ(CutAtCharBoundary(umlauts, 5), "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(CutAtCharBoundary(umlauts, 4), "\xC3\xA4\xC3\xB6");
    EXPECT_EQ(CutAtCharBoundary(umlauts, 1), "");
    EXPECT_EQ(CutAtCharBoundary("abc\xE2\x82\xAC", 5), "abc");  // the euro sign is not split
    EXPECT_EQ(CutAtCharBoundary("abcdef", 3), "abc");
}

}  // namespace
}  // namespace qb

#include "engine/drop_tooltip.h"

namespace qb {
namespace {

TEST(DropTooltipTest, DotsRowsAndTheThirtyRowLimit) {
    EXPECT_EQ(DropTooltipText({{"0123456789", "45.3%"}}, "And more..."), "0123456789" + std::string(70, '.') + "45.3%");
    // A name of 80 characters or more gets no dots and is cut to 78.
    const std::string longName(90, 'n');
    EXPECT_EQ(DropTooltipText({{longName, "1%"}}, "x"), std::string(78, 'n') + "1%");
    // Every job on a line of its own, also one whose progress is still empty.
    EXPECT_EQ(DropTooltipText({{"a", ""}, {"b", "5%"}, {"c", ""}}, "x"),
              "a" + std::string(79, '.') + "\nb" + std::string(79, '.') + "5%\nc" + std::string(79, '.'));
    std::vector<std::pair<std::string, std::string>> rows(30, {"f", "0%"});
    const std::string line = "f" + std::string(79, '.') + "0%";
    std::string thirty = line;
    for (int i = 1; i < 30; ++i) thirty += "\n" + line;
    EXPECT_EQ(DropTooltipText(rows, "And more..."), thirty);
    rows.push_back({"g", "9%"});
    EXPECT_EQ(DropTooltipText(rows, "And more..."), thirty + "\nAnd more...");
    EXPECT_EQ(DropTooltipText({}, "And more..."), "");
}

}  // namespace
}  // namespace qb
