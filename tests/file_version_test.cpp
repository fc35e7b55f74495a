// What tells two versions of a file apart, and the validator a piece asks with.
#include <gtest/gtest.h>

#include "engine/internal/file_version.h"

namespace qb::test {
namespace {

TEST(FileVersionTest, OnlyWhatBothSidesCarryIsCompared) {
    const std::string monday = "Last-Modified: Mon, 30 Nov 2026 10:00:00 GMT\r\n";
    const std::string tuesday = "Last-Modified: Tue, 01 Dec 2026 10:00:00 GMT\r\n";
    struct Case {
        const char* what;
        FileVersion known, seen;
        bool another;
    };
    const Case cases[] = {
        {"the same validators and length", {"\"a\"", monday, 100}, {"\"a\"", monday, 100}, false},
        {"another ETag", {"\"a\"", monday, 100}, {"\"b\"", monday, 100}, true},
        {"a weak ETag in place of the strong one", {"\"a\"", "", 100}, {"W/\"a\"", "", 100}, true},
        {"another Last-Modified", {"\"a\"", monday, 100}, {"\"a\"", tuesday, 100}, true},
        {"another length", {"\"a\"", monday, 100}, {"\"a\"", monday, 101}, true},
        {"the answer without an ETag (a proxy dropped it)", {"\"a\"", monday, 100}, {"", monday, 100}, false},
        {"a record without validators, the server with them", {"", "", 100}, {"\"a\"", monday, 100}, false},
        {"an answer whose length says nothing (a 200)", {"\"a\"", monday, 100}, {"\"a\"", monday, -1}, false},
        // The line as an FTP resume keeps it and as a server spells it: the dates are compared.
        {"the same date under another spelling of the name", {"", monday, 100}, {"", "last-modified:  Mon, 30 Nov 2026 10:00:00 GMT\r\n", 100}, false},
        // Nothing to tell them apart by.
        {"no validator, equal lengths", {"", "", 100}, {"", "", 100}, false},
        {"no validator, another length", {"", "", 100}, {"", "", 200}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsAnotherVersion(c.known, c.seen), c.another) << c.what;
}

TEST(FileVersionTest, IfRangeIsAStrongETagElseTheDate) {
    const std::string line = "Last-Modified: Mon, 30 Nov 2026 10:00:00 GMT\r\n";
    EXPECT_EQ(IfRangeValidator("\"a\"", line), "\"a\"");
    EXPECT_EQ(IfRangeValidator("W/\"a\"", line), "Mon, 30 Nov 2026 10:00:00 GMT");
    EXPECT_EQ(IfRangeValidator("", line), "Mon, 30 Nov 2026 10:00:00 GMT");
    EXPECT_EQ(IfRangeValidator("W/\"a\"", ""), "");
    EXPECT_EQ(IfRangeValidator("", ""), "");
}

}  // namespace
}  // namespace qb::test
