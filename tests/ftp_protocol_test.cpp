// The FTP parsers and command texts, without sockets.
#include <gtest/gtest.h>

#include <random>

#include "engine/internal/ftp_protocol.h"

namespace qb {
namespace {

// Feeds lines until the reader says the reply is complete; returns how many it took (0: never).
size_t LinesTaken(const std::vector<std::string>& lines, int* code) {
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
        int code = -1;
        EXPECT_EQ(LinesTaken(c.lines, &code), c.taken) << c.lines[0];
        if (c.taken) {
            EXPECT_EQ(code, c.code) << c.lines[0];
        }
    }
    EXPECT_EQ(FtpReplyCode("213 1048576\r\n"), 213);
    EXPECT_EQ(FtpTrimLineEnd("550 No such file.\r\n"), "550 No such file.");
}

TEST(FtpProtocolTest, PassiveReply) {
    auto a = ParsePasvReply("227 Entering Passive Mode (10,0,0,5,19,137).\r\n");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->dotted(), "10.0.0.5");
    EXPECT_EQ(a->port, 5001);
    auto spaced = ParsePasvReply("227 =( 127, 0, 0, 1, 255, 255 )");
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->port, 65535);
    for (const char* bad : {"227 Entering Passive Mode 127,0,0,1,4,1", "227 (127,0,0,1,4)", "227 (127,0,0,256,4,1)",
                            "227 (127,0,0,1,4,1000)", "227 (-1,0,0,1,4,1)", "227 (127;0;0;1;4;1)", "227 ("}) {
        EXPECT_FALSE(ParsePasvReply(bad)) << bad;
    }
    EXPECT_FALSE(PasvReplyHasParenthesis("227 Entering Passive Mode 127,0,0,1,4,1"));
}

TEST(FtpProtocolTest, SizeReplyAndListingLine) {
    EXPECT_EQ(ParseSizeReply("213 1048576\r\n"), 1048576);
    EXPECT_EQ(ParseSizeReply("250 7\r\n"), 7);  // any 2xx
    EXPECT_EQ(ParseSizeReply("213 5368709120\r\n"), 5368709120LL);  // past 32 bits
    EXPECT_FALSE(ParseSizeReply("550 Could not get file size.\r\n"));
    EXPECT_FALSE(ParseSizeReply("213 \r\n"));
    EXPECT_FALSE(ParseSizeReply("213 99999999999999999999999\r\n"));

    // The size field of a Unix long listing begins at or before position 32.
    const std::string line = "-rw-r--r--    1 0        0         3146245 Jan 01 00:00 data.bin\r\n";
    EXPECT_EQ(ParseListingSize(line), 3146245);
    EXPECT_EQ(ParseListingSize("-rw-r--r--    1 0        0               0 Jan 01 00:00 empty\r\n"), 0);
    EXPECT_EQ(ParseListingSize(std::string(32, 'x') + "   42 rest"), 42);
    // Shorter than 32 characters once the line end is off.
    EXPECT_FALSE(ParseListingSize(std::string(30, 'x') + "\r\n"));
    EXPECT_FALSE(ParseListingSize(std::string(32, 'x')));
    // A line of another format with no number at the position.
    EXPECT_FALSE(ParseListingSize("-rw-r--r--    1 someowner somegroup 3146245 Jan 01 data.bin"));
}

TEST(FtpProtocolTest, CommandTexts) {
    EXPECT_EQ(FtpUserCommand("anonymous", "ftp.example.org", 21, false), "USER anonymous\r\n");
    EXPECT_EQ(FtpUserCommand("ann", "ftp.example.org", 21, true), "USER ann@ftp.example.org\r\n");
    EXPECT_EQ(FtpUserCommand("ann", "ftp.example.org", 2100, true), "USER ann@ftp.example.org:2100\r\n");
    EXPECT_EQ(FtpCommand("PASS", "secret"), "PASS secret\r\n");
    EXPECT_EQ(FtpCommand("RETR", "/dir/a b.zip"), "RETR /dir/a b.zip\r\n");
    EXPECT_EQ(FtpCommand("QUIT"), "QUIT\r\n");
    EXPECT_EQ(FtpRestCommand(7 * 1024), "REST 7168\r\n");
    EXPECT_EQ(FtpRestCommand(10), "REST 10\r\n");
    EXPECT_EQ(FtpPortCommand("127,0,0,1", 5001), "PORT 127,0,0,1,19,137\r\n");
    // A line break or NUL would end the command and start another one.
    for (const std::string& evil : {std::string("a\r\nDELE x"), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(FtpCommand("RETR", evil));
        EXPECT_FALSE(FtpUserCommand(evil, "host", 21, false));
        EXPECT_FALSE(FtpUserCommand("ann", evil, 21, true));
    }
}

// Random bytes: no parser may read past its input or loop; each answers something.
TEST(FtpProtocolTest, RandomInputIsHandled) {
    std::mt19937 gen(5);
    const char alphabet[] = "0123456789(),- \r\n-2271xyz";
    for (int i = 0; i < 20000; ++i) {
        std::string s(gen() % 48, '\0');
        for (auto& c : s) c = alphabet[gen() % (sizeof(alphabet) - 1)];
        FtpReplyReader r;
        r.Feed(s);
        r.Feed(s);
        (void)ParsePasvReply(s);
        (void)ParseSizeReply(s);
        auto n = ParseListingSize(s);
        if (n) {
            EXPECT_GE(*n, 0);
        }
    }
}

}  // namespace
}  // namespace qb
