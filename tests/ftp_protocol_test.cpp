// The FTP parsers and command texts, without sockets.
#include <gtest/gtest.h>

#include <random>

#include "engine/internal/ftp_protocol.h"

namespace qb {
namespace {

// Feeds lines until the reader says the reply is complete; returns how many it took (0: never).
size_t LinesTaken(const std::vector<std::string>& lines, int* code) {
    // One reader takes the whole reply, because whether a line ends it depends on the code that
    // opened the reply: "230 other code" does not end one begun with "220-Welcome".
    FtpReplyReader reader;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (reader.Feed(lines[i])) {
            *code = reader.code();
            return i + 1;
        }
    }
    return 0;
}

TEST(FtpProtocolTest, ReplyEndsAtTheLineWithCodeAndNoHyphen) {
    struct Case {
        std::vector<std::string> lines;
        size_t taken;
        int code;
    };
    const Case cases[] = {
        {{"220 ready\r\n"}, 1, 220},
        {{"220-Welcome\r\n", "220-second\r\n", "220 last\r\n", "331 not read\r\n"}, 3, 220},
        // Inner lines that merely start with digits, or with another code, do not end it.
        {{"220-Welcome\r\n", "  230 indented\r\n", "230 other code\r\n", "220 end\r\n"}, 4, 220},
        {{"230-\r\n", "230\r\n"}, 2, 230},  // the code followed by the line end
        {{"530 Login incorrect.\n"}, 1, 530},
        {{"xyz garbage\r\n"}, 1, 0},  // no digits: a code no exchange expects
        {{"2\r\n"}, 1, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that the 0 expected for a line without digits can only come from the
        // reader, not from an untouched variable.
        int code = -1;
        EXPECT_EQ(LinesTaken(c.lines, &code), c.taken) << c.lines[0];
        // LinesTaken writes the code only when a reply completes, so a row with taken == 0 would
        // have nothing to compare.
        if (c.taken) {
            EXPECT_EQ(code, c.code) << c.lines[0];
        }
    }
    EXPECT_EQ(FtpReplyCode("213 1048576\r\n"), 213);
    EXPECT_EQ(FtpTrimLineEnd("550 No such file.\r\n"), "550 No such file.");
}

TEST(FtpProtocolTest, PassiveReply) {
    // The last two numbers are the high and low byte of the port: 19 * 256 + 137 = 5001.
    auto a = ParsePasvReply("227 Entering Passive Mode (10,0,0,5,19,137).\r\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dotted(), "10.0.0.5");
    EXPECT_EQ(a->port, 5001);
    // Blanks around the numbers, other text before the parenthesis and an absent line end are all
    // accepted. 255 * 256 + 255 gives 65535, the highest port.
    auto spaced = ParsePasvReply("227 =( 127, 0, 0, 1, 255, 255 )");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->port, 65535);
    // In turn: no parentheses, five numbers instead of six, an address part above 255, a port byte
    // above 255, a negative number, wrong separators, and text that stops right after the
    // parenthesis.
    for (const char* bad : {"227 Entering Passive Mode 127,0,0,1,4,1", "227 (127,0,0,1,4)", "227 (127,0,0,256,4,1)",
                            "227 (127,0,0,1,4,1000)", "227 (-1,0,0,1,4,1)", "227 (127;0;0;1;4;1)", "227 ("}) {
        EXPECT_FALSE(ParsePasvReply(bad)) << bad;
    }
    EXPECT_FALSE(PasvReplyHasParenthesis("227 Entering Passive Mode 127,0,0,1,4,1"));
}

TEST(FtpProtocolTest, SizeReply) {
    EXPECT_EQ(ParseSizeReply("213 1048576\r\n"), 1048576);
    EXPECT_EQ(ParseSizeReply("250 7\r\n"), 7);  // any 2xx
    EXPECT_EQ(ParseSizeReply("213 5368709120\r\n"), 5368709120LL);  // past 32 bits
    EXPECT_FALSE(ParseSizeReply("550 Could not get file size.\r\n"));
    // A success code without a number yields no value, which callers can tell from a real size of
    // 0.
    EXPECT_FALSE(ParseSizeReply("213 \r\n"));
    // The number does not fit in 64 bits, so it must give no value instead of a wrapped or clamped
    // one.
    EXPECT_FALSE(ParseSizeReply("213 99999999999999999999999\r\n"));
}

// A listing line is read by its fields, wherever the owner and group leave the size.
TEST(FtpProtocolTest, ListingLineSize) {
    // The size is optional so that an empty file (0) and a line with no usable size (nullopt)
    // remain different results.
    const struct {
        const char* line;
        std::optional<int64_t> size;
    } rows[] = {
        {"-rw-r--r--    1 0        0         3146245 Jan 01 00:00 data.bin\r\n", 3146245},
        // The day of the month stands at position 32, where a fixed column would read 1.
        {"-rw-r--r-- 1 ftp ftp 307717 Dec  1 00:00 file.bin", 307717},
        {"-rw-r--r--    1 ftp      ftp             0 Jan 01 00:00 empty", 0},
        {"-rw-r--r-- 1 owner 5368709120 mar 15  2021 big.iso", 5368709120LL},  // no group, a year
        {"-rw-r--r-- 1 owner group 12 Jun 30 12:34 a name with Dec 1 10:00 in it", 12},
        {"12-01-20  10:00AM              4096 report.pdf", 4096},
        {"12-01-2020  22:15              77 notes.txt", 77},
        {"12-01-20  10:00AM       <DIR>          sub", std::nullopt},
        {"drwxr-xr-x    2 ftp      ftp          4096 Jan 01 00:00 pub", std::nullopt},
        // A link's size is the link's, not the file's.
        {"lrwxrwxrwx    1 ftp      ftp            11 Jan 01 00:00 link -> data.bin", std::nullopt},
        {"total 12", std::nullopt},
        {"-rw-r--r-- 1 ftp 3146245 x", std::nullopt},
        {"-rw-r--r--    1 someowner somegroup 3146245 Jan 01 data.bin", std::nullopt},  // no time
        {"-rw-r--r--    1 ftp ftp 3146245 Jan 32 00:00 data.bin", std::nullopt},
        {"-rw-r--r--    1 ftp ftp 99999999999999999999999 Jan 01 00:00 huge", std::nullopt},
        {"", std::nullopt},
    };
    // Comparing the optionals themselves keeps that difference: a parser that answered 0 for
    // "total 12" would fail here.
    for (const auto& r : rows) EXPECT_EQ(ParseListingSize(r.line), r.size) << r.line;
}

TEST(FtpProtocolTest, ExtendedPassiveReplyAndMlstFacts) {
    // Only the port is carried, between the third and fourth delimiter; the address fields before
    // it are empty.
    EXPECT_EQ(ParseEpsvReply("229 Entering Extended Passive Mode (|||6446|)\r\n"), 6446);
    EXPECT_EQ(ParseEpsvReply("229 Extended (!!!65535!)"), 65535);  // any delimiter
    // Ports 0 and 65536 lie just outside the accepted range of 1 to 65535. The others lack a
    // parenthesis or a delimiter, or have no number where the port belongs.
    for (const char* bad : {"229 Entering Extended Passive Mode |||6446|", "229 (|||0|)", "229 (|||65536|)",
                            "229 (||6446|)", "229 (|||6446)", "229 (|||6446|", "229 (1114)", "229 (|||x|)", "229 ("}) {
        EXPECT_FALSE(ParseEpsvReply(bad)) << bad;
    }
    // Fact names match in either letter case, and the size may stand before or after the type.
    EXPECT_EQ(ParseMlstSize(" Type=file;Size=1048576;Modify=20201201000000; /file.bin\r\n"), 1048576);
    EXPECT_EQ(ParseMlstSize("size=12;type=file; /a b"), 12);
    EXPECT_EQ(ParseMlstSize(" size=5368709120; /big"), 5368709120LL);
    // A directory is refused even when it reports a size, and "12x" is refused as a whole, not
    // read as 12.
    for (const char* bad : {" type=dir;size=4096; /pub", " type=cdir;size=4096; /", " modify=2020; /x",
                            " size=12x;type=file; /a", " size=;type=file; /a", ""}) {
        EXPECT_FALSE(ParseMlstSize(bad)) << bad;
    }
}

TEST(FtpProtocolTest, CommandTexts) {
    EXPECT_EQ(FtpUserCommand("anonymous", "ftp.example.org", 21, false), "USER anonymous\r\n");
    // With the last argument true, the target host is appended to the user name, and the port
    // follows only when it is not 21.
    EXPECT_EQ(FtpUserCommand("ann", "ftp.example.org", 21, true), "USER ann@ftp.example.org\r\n");
    EXPECT_EQ(FtpUserCommand("ann", "ftp.example.org", 2100, true), "USER ann@ftp.example.org:2100\r\n");
    EXPECT_EQ(FtpCommand("PASS", "secret"), "PASS secret\r\n");
    EXPECT_EQ(FtpCommand("RETR", "/dir/a b.zip"), "RETR /dir/a b.zip\r\n");
    // Without an argument, no blank is left between the verb and the line end.
    EXPECT_EQ(FtpCommand("QUIT"), "QUIT\r\n");
    EXPECT_EQ(FtpRestCommand(7 * 1024), "REST 7168\r\n");
    EXPECT_EQ(FtpRestCommand(10), "REST 10\r\n");
    // The port is split into two bytes, the reverse of the PASV reading: 5001 / 256 = 19,
    // remainder 137.
    EXPECT_EQ(FtpPortCommand("127,0,0,1", 5001), "PORT 127,0,0,1,19,137\r\n");
    // The flag selects the address family number, 2 for IPv6 and 1 for IPv4, and the port stays a
    // single decimal number.
    EXPECT_EQ(FtpEprtCommand(true, "::1", 5001), "EPRT |2|::1|5001|\r\n");
    EXPECT_EQ(FtpEprtCommand(false, "127.0.0.1", 21), "EPRT |1|127.0.0.1|21|\r\n");
    // A line break or NUL would end the command and start another one.
    for (const std::string& evil : {std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        // The NUL sample is built with an explicit length of 3; from the bare literal the string
        // would end at "a" and the check would test nothing.
        EXPECT_FALSE(FtpCommand("RETR", evil));
        EXPECT_FALSE(FtpUserCommand(evil, "host", 21, false));
        // The flag must be true here, since only then does the host become part of the command
        // text.
        EXPECT_FALSE(FtpUserCommand("ann", evil, 21, true));
    }
}

TEST(FtpProtocolTest, MdtmReplyBecomesALastModifiedLine) {
    struct Case {
        const char* reply;
        const char* line;  // nullptr: no time
    };
    // The weekday is not in the reply and has to be computed from the date. The rejected rows
    // include month 13, hour 24, and a dot with no fraction digits after it.
    const Case cases[] = {
        {"213 19980615123456\r\n", "Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT\r\n"},
        {"213 20240229000000.123\r\n", "Last-Modified: Thu, 29 Feb 2024 00:00:00 GMT\r\n"},  // fractions dropped
        {"213 20000101235959", "Last-Modified: Sat, 01 Jan 2000 23:59:59 GMT\r\n"},
        {"213 19700101000000 \r\n", "Last-Modified: Thu, 01 Jan 1970 00:00:00 GMT\r\n"},
        {"550 Could not get file modification time.\r\n", nullptr},
        {"502 Command not implemented.\r\n", nullptr},
        {"213 1998061512345\r\n", nullptr},       // a digit short
        {"213 191000615123456\r\n", nullptr},     // a year written 19100
        {"213 20230229000000\r\n", nullptr},      // no 29 February that year
        {"213 19981315123456\r\n", nullptr},
        {"213 19980615243456\r\n", nullptr},
        {"213 19980615123456.\r\n", nullptr},
        {"213 19980615123456 UTC\r\n", nullptr},
        {"213-19980615123456\r\n", nullptr},
        {"213 \r\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> line = MdtmReplyAsLastModified(c.reply);
        if (c.line) {
            // A missing result turns into "none", so it shows up as a text mismatch and an empty
            // optional is never dereferenced.
            EXPECT_EQ(line.value_or("none"), c.line) << c.reply;
        } else {
            EXPECT_FALSE(line) << c.reply << " gave " << line.value_or("");
        }
    }
}

TEST(FtpProtocolTest, UrlPathBecomesFoldersAndAName) {
    struct Case {
        const char* path;
        std::vector<std::string> folders;
        const char* name;
    };
    // The path is split at its literal slashes before the escapes are decoded, which is why
    // "a%2Fb" stays one name. Empty segments vanish, and a path ending in a slash has an empty
    // name.
    const Case cases[] = {
        {"/file.bin", {}, "file.bin"},
        {"/dir/sub/file.bin", {"dir", "sub"}, "file.bin"},
        {"/dir%20a/f%20b.bin", {"dir a"}, "f b.bin"},
        // %2F at the start names the root; later it is a part of the segment's name.
        {"/%2Fetc/motd", {"/etc"}, "motd"},
        {"/%2f/pub/x", {"/", "pub"}, "x"},
        {"/pub/a%2Fb", {"pub"}, "a/b"},
        {"/a//b/c", {"a", "b"}, "c"},
        {"/pub/", {"pub"}, ""},
        {"/", {}, ""},
        {"/100%/x%zz%4", {"100%"}, "x%zz%4"},  // a '%' without two hex digits stays
        {"/%C3%A9t%C3%A9.txt", {}, "\xC3\xA9t\xC3\xA9.txt"},
    };
    for (const Case& c : cases) {
        const std::optional<FtpUrlPath> p = SplitFtpUrlPath(c.path);
        // Stops the test on an empty result, because the next lines dereference it.
        ASSERT_TRUE(p) << c.path;
        EXPECT_EQ(p->folders, c.folders) << c.path;
        EXPECT_EQ(p->name, c.name) << c.path;
    }
    // These escapes decode to CR, LF or NUL, which would break an FTP command line. They are
    // refused in a folder as well as in the name, with hex digits in either case.
    for (const char* evil : {"/a%0D%0ADELE%20x", "/dir%0A/f", "/f%00.bin", "/d%0d/f"}) {
        EXPECT_FALSE(SplitFtpUrlPath(evil)) << evil;
    }
}

// Random bytes: no parser may read past its input or loop; each answers something.
TEST(FtpProtocolTest, RandomInputIsHandled) {
    // The fixed seed makes each run produce the same inputs, so a failure can be repeated.
    std::mt19937 gen(5);
    // Mostly characters the parsers react to, so that random strings get past the first check more
    // often than arbitrary bytes would.
    const char alphabet[] = "0123456789(),- \r\n-2271xyz|=;:Dec";
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 47, so the empty string is covered too.
        std::string s(gen() % 48, '\0');
        // The - 1 leaves out the literal's terminating NUL.
        for (auto& c : s) c = alphabet[gen() % (sizeof(alphabet) - 1)];
        FtpReplyReader r;
        r.Feed(s);
        // The second call meets a reader that already holds state from the first, possibly a
        // finished reply.
        r.Feed(s);
        (void)ParsePasvReply(s);
        (void)ParseSizeReply(s);
        (void)ParseEpsvReply(s);
        (void)MdtmReplyAsLastModified(s);
        (void)SplitFtpUrlPath(s);
        // Having no size is a fine answer for random text; a negative one is not.
        if (auto m = ParseMlstSize(s)) {
            EXPECT_GE(*m, 0);
        }
        auto n = ParseListingSize(s);
        if (n) {
            EXPECT_GE(*n, 0);
        }
    }
}

}  // namespace
}  // namespace qb
