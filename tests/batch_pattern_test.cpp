/*
 * Checks the two ways to get many addresses at once: ExpandBatchPattern, which puts each number of
 * a range in place of a star, and ParseUrlList, which splits text into pairs of address and
 * remark. A table covers the accepted patterns, and separate checks cover refusals, limits and the
 * forms a line can take.
 */
#include "fixture.h"

#include "engine/batch_pattern.h"
#include "engine/url_list_file.h"

namespace qb::test {
namespace {

TEST(BatchPatternTest, ExpansionTable) {
    struct Case {
        const char* pattern;
        uint32_t first, last;
        // The least width, filled with zeros: 2 turns 8 into 08 and leaves 11 alone, while 0 and 1
        // add nothing.
        int32_t digits;
        std::vector<std::string> want;
    } const cases[] = {
        {"http://host/img*.jpg", 8, 11, 2,
         {"http://host/img08.jpg", "http://host/img09.jpg", "http://host/img10.jpg", "http://host/img11.jpg"}},
        {"http://host/img*.jpg", 8, 11, 0,
         {"http://host/img8.jpg", "http://host/img9.jpg", "http://host/img10.jpg", "http://host/img11.jpg"}},
        {"http://host/img*.jpg", 8, 9, 1, {"http://host/img8.jpg", "http://host/img9.jpg"}},
        {"h/*", 5, 5, 0, {"h/5"}},
        {"a*b*c", 1, 1, 0, {"a1b*c"}},
        {"*", 0, 0, 10, {"0000000000"}},
        {"x*", 123, 123, 2, {"x123"}},  // a number longer than digits is written in full
        {"x*", 1000000, 1000000, 0, {"x1000000"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> out;
        EXPECT_EQ(ExpandBatchPattern(c.pattern, c.first, c.last, c.digits, out), BatchResult::Ok) << c.pattern;
        EXPECT_EQ(out, c.want) << c.pattern << " " << c.first << ".." << c.last << " digits " << c.digits;
    }
}

TEST(BatchPatternTest, RefusedRangesAddNothing) {
    std::vector<std::string> out = {"untouched"};
    EXPECT_EQ(ExpandBatchPattern("http://h/a*", 6, 5, 0, out), BatchResult::EmptyRange);
    EXPECT_EQ(ExpandBatchPattern("http://h/a", 1, 5, 0, out), BatchResult::NoStar);
    // Both ends count, so starting at 0 makes this one number more than the limit.
    EXPECT_EQ(ExpandBatchPattern("http://h/a*", 0, kBatchMaxJobs, 0, out), BatchResult::TooMany);
    // The range holds 2^32 numbers, a count that would wrap to 0 in 32 bits and look small.
    EXPECT_EQ(ExpandBatchPattern("http://h/a*", 0, UINT32_MAX, 0, out), BatchResult::TooMany);
    EXPECT_EQ(out, std::vector<std::string>{"untouched"});
    EXPECT_EQ(ExpandBatchPattern("http://h/a*", 1, kBatchMaxJobs, 0, out), BatchResult::Ok);
    // Success replaces the old contents; had it appended, "untouched" would make the size one
    // larger.
    EXPECT_EQ(out.size(), kBatchMaxJobs);
    EXPECT_EQ(out.back(), "http://h/a100000");
    // The top of the unsigned range ends without wrapping around.
    EXPECT_EQ(ExpandBatchPattern("*", UINT32_MAX - 1, UINT32_MAX, 0, out), BatchResult::Ok);
    // A 32-bit counter compared with <= against this last value would never end the loop.
    EXPECT_EQ(out, (std::vector<std::string>{"4294967294", "4294967295"}));
}

TEST(UrlListFileTest, LinesCommentsAndSkippedLines) {
    const std::string text =
        "# mirrors\n"
        "http://h/a.zip\n"
        "\n"
        "  \t  \n"
        "http://h/b.zip\tthe second one\r\n"
        "   # indented remark\n"
        "ftp://h/c.zip\t\n"
        "http://h/d.zip";  // no final line feed
    auto got = ParseUrlList(text);
    // A tab parts address and remark, the carriage return is dropped, and a tab with nothing after
    // it gives an empty remark.
    std::vector<std::pair<std::string, std::string>> want = {
        {"http://h/a.zip", ""}, {"http://h/b.zip", "the second one"}, {"ftp://h/c.zip", ""}, {"http://h/d.zip", ""}};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(ParseUrlList("").empty());
}

}  // namespace
}  // namespace qb::test
