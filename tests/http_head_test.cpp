/*
 * Checks how HttpResponseHead reads the head of an HTTP response, given either as whole lines
 * through FeedLine or as raw bytes through Feed. The first three tests walk tables of cases and
 * build a fresh head for each one, because a head keeps its state and takes nothing more once it
 * is done. The later tests cover interim answers, the limits on size, and input cut at arbitrary
 * places. There the byte count that Feed returns matters, since it marks where the head ends and
 * the body starts. The last test feeds random input whole and in pieces and compares the two heads
 * through Summary.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/internal/http_head.h"

namespace qb {
namespace {

using Length = HttpResponseHead::Length;

// Feeds whole lines as a socket's line reads deliver them; how many the head took.
size_t FeedLines(HttpResponseHead& head, const std::vector<std::string>& lines) {
    // The index moves on before the answer is looked at, so the line that ended or failed the head
    // is counted too. For a status line, one field, a blank line and a body line the result is 3.
    size_t i = 0;
    while (i < lines.size()) {
        if (!head.FeedLine(lines[i++])) break;
    }
    return i;
}

// Everything the head holds, as one text, so that two heads can be compared whole.
std::string Summary(const HttpResponseHead& h) {
    // An absent optional is written as a dash and a present but empty one as nothing, so the two
    // stay distinct. The bars keep neighbouring text fields from running together. A field added
    // to the head needs adding here as well, or the comparison in the random test will not notice
    // it.
    std::ostringstream o;
    o << h.Complete() << h.Failed() << h.HasStatus() << '|' << h.status() << '|' << h.statusLine() << '|'
      << h.keepAlive() << static_cast<int>(h.lengthKind()) << h.length() << '|' << h.chunked() << h.encoded()
      << h.acceptsByteRanges() << '|' << h.contentRange().value_or("-") << '|' << h.location().value_or("-") << '|'
      << h.retryAfter().value_or("-") << '|' << h.lastModifiedLine() << '|' << h.etag() << '|' << h.contentDisposition() << '|'
      << static_cast<int>(h.failure()) << static_cast<int>(h.flaw()) << h.flawDetail() << '|' << h.badLength();
    return o.str();
}

TEST(HttpHeadTest, StatusLineAndTheBlankLineFrameTheHead) {
    struct Case {
        std::vector<std::string> lines;
        // Includes the line that made FeedLine return false, as FeedLines counts it.
        size_t taken;
        bool complete;
        // Zero stands for a head without a readable status; the loop derives the expected
        // HasStatus from it.
        long status;
        bool keepAlive;
    };
    const Case cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "Server: x\r\n", "\r\n", "body\r\n"}, 3, true, 200, true},
        {{"HTTP/1.0 206 Partial\n", "\n"}, 2, true, 206, false},
        // A line feed alone ends the head as well as a carriage return and a line feed do.
        {{"HTTP/1.1 404 Not Found\r\n", "\n", "Location: /a\r\n"}, 2, true, 404, true},
        // A blank first line is no status line, not an empty head.
        {{"\r\n", "HTTP/1.1 200 OK\r\n"}, 1, false, 0, false},
        {{"garbage\r\n", "\r\n"}, 1, false, 0, false},
        {{"HTTP/1.1 abc\r\n"}, 1, false, 0, false},
        // Not done until the blank line comes.
        {{"HTTP/1.1 302 Found\r\n", "Location: /b\r\n"}, 2, false, 302, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        HttpResponseHead h;
        // Taking all the lines does not mean the head is complete. The 302 case takes both of its
        // lines and still waits for the blank one, yet its status can already be read.
        EXPECT_EQ(FeedLines(h, c.lines), c.taken);
        EXPECT_EQ(h.Complete(), c.complete);
        EXPECT_EQ(h.status(), c.status);
        EXPECT_EQ(h.HasStatus(), c.status != 0);
        // No case here has a Connection header, so the version alone decides: true for HTTP/1.1,
        // false for HTTP/1.0, and false where no status line was read.
        EXPECT_EQ(h.keepAlive(), c.keepAlive);
        if (!h.HasStatus()) {
            // A line that is no status line fails the head at once, without waiting for a blank
            // line. That is why these cases stop after one line.
            EXPECT_TRUE(h.Failed());
            // The error text shows the line as received.
            EXPECT_EQ(h.statusLine() + "\r\n", c.lines[0]);
        }
    }
    HttpResponseHead h;
    FeedLines(h, {"HTTP/1.1 200 OK\r\n", "\r\n"});
    // A complete head refuses further lines and must not act on them either. If it did, a body
    // line that looks like a header could change the length, which is what the next check rules
    // out.
    EXPECT_FALSE(h.FeedLine("Content-Length: 5\r\n"));
    EXPECT_EQ(h.lengthKind(), Length::None);
}

TEST(HttpHeadTest, HeaderValuesAsTheWorkersReadThem) {
    struct Case {
        const char* what;
        std::vector<std::string> headers;
        // The length is expected to be 0 unless the kind is Valid, so a caller has to look at the
        // kind first: a real length of 0 and a conflict both give 0.
        Length kind;
        int64_t length;
        // Chunked tells whether the last coding named is chunked, while encoded tells whether any
        // coding other than identity was named. So "chunked, gzip" gives false and true, and a
        // later identity line changes neither.
        bool chunked, encoded, keepAlive;
    };
    const Case cases[] = {
        {"plain length", {"Content-Length: 1234\r\n"}, Length::Valid, 1234, false, false, true},
        {"name in any case, blanks around", {"content-LENGTH:\t 0 \r\n"}, Length::Valid, 0, false, false, true},
        {"negative", {"Content-Length: -5\r\n"}, Length::Bad, 0, false, false, true},
        {"overflow", {"Content-Length: 99999999999999999999\r\n"}, Length::Bad, 0, false, false, true},
        // Repeats and lists of one value are one length; values that differ cannot frame a body.
        {"a list of one value", {"Content-Length: 5, 5\r\n"}, Length::Valid, 5, false, false, true},
        {"one value on two lines", {"Content-Length: 7\r\n", "Content-Length: 7\r\n"}, Length::Valid, 7, false, false, true},
        {"two values", {"Content-Length: 7\r\n", "Content-Length: 9\r\n"}, Length::Conflict, 0, false, false, true},
        {"a list of two values", {"Content-Length: 5, 6\r\n"}, Length::Conflict, 0, false, false, true},
        {"a value that does not read, beside one that does", {"Content-Length: 7\r\n", "Content-Length: x\r\n"}, Length::Bad, 0,
         false, false, true},
        {"two that differ outweigh one that does not read", {"Content-Length: x\r\n", "Content-Length: 9, 8\r\n"},
         Length::Conflict, 0, false, false, true},
        {"chunked", {"Transfer-Encoding: gzip, chunked\r\n"}, Length::None, 0, true, true, true},
        {"chunked not last", {"Transfer-Encoding: chunked, gzip\r\n"}, Length::None, 0, false, true, true},
        {"identity", {"Transfer-Encoding: IDENTITY\r\n"}, Length::None, 0, false, false, true},
        {"an encoding stays seen", {"Transfer-Encoding: chunked\r\n", "Transfer-Encoding: identity\r\n"}, Length::None, 0, true, true, true},
        {"close", {"Connection: Close\r\n"}, Length::None, 0, false, false, false},
        {"close then keep-alive", {"Connection: close\r\n", "Connection: Keep-Alive\r\n"}, Length::None, 0, false, false, true},
        {"a token list is neither", {"Connection: close, foo\r\n"}, Length::None, 0, false, false, true},
        {"digits and more", {"Content-Length: 6badness\r\n"}, Length::Bad, 0, false, false, true},
        {"a plus sign", {"Content-Length: +6\r\n"}, Length::Bad, 0, false, false, true},
        {"empty", {"Content-Length:\r\n"}, Length::Bad, 0, false, false, true},
        {"chunked named twice on one line", {"Transfer-Encoding: chunked, chunked\r\n"}, Length::None, 0, true, true, true},
        {"chunked named again on a line of its own", {"Transfer-Encoding: gzip, chunked\r\n", "Transfer-Encoding: Chunked\r\n"},
         Length::None, 0, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponseHead h;
        ASSERT_TRUE(h.FeedLine("HTTP/1.1 200 OK\r\n"));
        // Lines with a bad or conflicting Content-Length are taken like others. The trouble shows
        // in lengthKind and does not fail the head, so it is left to the caller to act on it.
        for (const auto& line : c.headers) EXPECT_TRUE(h.FeedLine(line));
        // False here means that the head is done, not that it failed. FeedLine gives the same
        // answer for both endings, and Complete and Failed tell them apart.
        EXPECT_FALSE(h.FeedLine("\r\n"));
        EXPECT_EQ(h.lengthKind(), c.kind);
        EXPECT_EQ(h.length(), c.length);
        EXPECT_EQ(h.chunked(), c.chunked);
        EXPECT_EQ(h.encoded(), c.encoded);
        EXPECT_EQ(h.keepAlive(), c.keepAlive);
    }

    HttpResponseHead h;
    FeedLines(h, {"HTTP/1.0 206 Partial Content\r\n", "Content-Range: bytes 0-9/100\r\n", "Accept-Ranges: Bytes\r\n",
                  "Location: http://other.example/x\r\n", "Retry-After: 120\r\n",
                  "Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT\r\n", "ETag: \"abc\"\r\n",
                  "Content-Disposition: attachment; filename=\"a b.zip\"\r\n", "Connection: keep-alive\r\n", "\r\n"});
    ASSERT_TRUE(h.Complete());
    EXPECT_EQ(h.contentRange(), "bytes 0-9/100");
    // Stops the test if the range did not read, since the lines below dereference it.
    ASSERT_TRUE(h.range());
    EXPECT_EQ(h.range()->first, 0);
    // The last position is inclusive, as in the header itself, so 0 to 9 covers ten bytes out of
    // 100.
    EXPECT_EQ(h.range()->last, 9);
    EXPECT_EQ(h.range()->total, 100);
    // The header said "Bytes" with a capital, so this also shows that the unit is matched in any
    // case.
    EXPECT_TRUE(h.acceptsByteRanges());
    EXPECT_EQ(h.location(), "http://other.example/x");
    EXPECT_EQ(h.retryAfter(), "120");
    // Kept whole, line end and all: the job compares it with the line it stored.
    EXPECT_EQ(h.lastModifiedLine(), "Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT\r\n");
    // The quotes belong to the entity tag and are kept.
    EXPECT_EQ(h.etag(), "\"abc\"");
    EXPECT_EQ(h.contentDisposition(), "attachment; filename=\"a b.zip\"");
    // The status line says HTTP/1.0, which alone would mean false; the Connection header overrides
    // it.
    EXPECT_TRUE(h.keepAlive());

    // Absent values stay absent; an empty one is still present, and a range that does not read is none.
    HttpResponseHead e;
    FeedLines(e, {"HTTP/1.1 200 OK\r\n", "Location:\r\n", "Content-Range: bytes */100\r\n", "Accept-Ranges: none\r\n", "\r\n"});
    // An absent optional does not compare equal to an empty string, so this also proves that the
    // header counts as present.
    EXPECT_EQ(e.location(), "");
    // The text is kept even though it names no first and last byte. A caller that needs positions
    // has to ask range, which is empty here.
    EXPECT_EQ(e.contentRange(), "bytes */100");
    EXPECT_FALSE(e.range());
    EXPECT_FALSE(e.retryAfter());
    EXPECT_FALSE(e.acceptsByteRanges());
    // This one is a plain string and not an optional, so absence shows as an empty text.
    EXPECT_EQ(e.lastModifiedLine(), "");
}

// What HTTP/1.1 calls an invalid head fails it, whatever else it says; what it allows is read.
TEST(HttpHeadTest, HeadsHttp11CallsInvalidFailWithWhatWasWrong) {
    using Failure = HttpResponseHead::Failure;
    using Flaw = HttpResponseHead::Flaw;
    struct Case {
        const char* what;
        // A std::string and not a character pointer, because some cases hold a NUL byte in the
        // middle. They are built with an explicit length, as a plain literal would be cut at the
        // NUL.
        std::string wire;
        Failure failure;
        // Stays None when the failure is NoStatus: a flaw is named for Invalid heads alone.
        Flaw flaw;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The cases also pin which fault wins. A first line that does not read as a status line is
    // NoStatus even if it holds a NUL, whereas a NUL after a readable code is a StrayByte.
    // ChunkedTwice needs another coding in between: "chunked, gzip, chunked" fails, while the
    // plain repeat "chunked, chunked" passes in the test above.
    const Case cases[] = {
        {"HTTP/1.0", "HTTP/1.0 200 OK\r\n\r\n", Failure::None, Flaw::None},
        {"line feeds without carriage returns", "HTTP/1.1 200 OK\nA: b\n\n", Failure::None, Flaw::None},
        {"a Location repeated as it was", ok + "Location: /a\r\nLocation: /a\r\n\r\n", Failure::None, Flaw::None},
        {"a folded field", ok + "X-A: a\r\n \t b\r\n\r\n", Failure::None, Flaw::None},
        {"a 204 that announces a chunked body", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n", Failure::None,
         Flaw::None},
        // The version.
        {"HTTP/1.2", "HTTP/1.2 200 OK\r\n\r\n", Failure::Invalid, Flaw::Version},
        {"a minor version of 100 digits", "HTTP/1." + std::string(100, '1') + " 200 OK\r\n\r\n", Failure::Invalid, Flaw::Version},
        {"HTTP/2", "HTTP/2 200\r\n\r\n", Failure::Invalid, Flaw::Version},
        {"HTTP/2.0", "HTTP/2.0 200 OK\r\n\r\n", Failure::Invalid, Flaw::Version},
        {"the name in small letters", "http/1.1 200 OK\r\n\r\n", Failure::Invalid, Flaw::Version},
        {"an interim answer's version", "HTTP/1.3 100 Continue\r\n\r\n" + ok + "\r\n", Failure::Invalid, Flaw::Version},
        // No status line at all: an HTTP/0.9 answer, another protocol, a code that does not read.
        {"HTTP/0.9: the body at once", std::string("<html>\0\x01</html>\r\n", 17), Failure::NoStatus, Flaw::None},
        {"another protocol", "ICY 200 OK\r\n\r\n", Failure::NoStatus, Flaw::None},
        {"control bytes where the code belongs", "HTTP/1.1 \a\x1b[2J 200 OK\r\n\r\n", Failure::NoStatus, Flaw::None},
        // Bytes that let two readers see different lines.
        {"a NUL in a header line", ok + std::string("X-A: a\0b\r\n\r\n", 12), Failure::Invalid, Flaw::StrayByte},
        {"a NUL in the status line", std::string("HTTP/1.1 200 O\0K\r\n\r\n", 21), Failure::Invalid, Flaw::StrayByte},
        {"a lone carriage return inside a line", ok + "X-A: a\rContent-Length: 5\r\n\r\n", Failure::Invalid, Flaw::StrayByte},
        {"two carriage returns before the line feed", ok + "X-A: a\r\r\n\r\n", Failure::Invalid, Flaw::StrayByte},
        {"a lone carriage return in the status line", "HTTP/1.1 200\rOK\r\n\r\n", Failure::Invalid, Flaw::StrayByte},
        // Lines that are no fields.
        {"a line without a colon", ok + "NoColonHere\r\n\r\n", Failure::Invalid, Flaw::NoColon},
        {"one character before the line feed", ok + "x\n\r\n", Failure::Invalid, Flaw::NoColon},
        {"in an interim answer", "HTTP/1.1 103 Early Hints\r\nbad\r\n\r\n" + ok + "\r\n", Failure::Invalid, Flaw::NoColon},
        {"an empty name", ok + ": x\r\n\r\n", Failure::Invalid, Flaw::BadName},
        {"a blank inside the name", ok + "Bad Name: x\r\n\r\n", Failure::Invalid, Flaw::BadName},
        {"a blank before the colon", ok + "Content-Length : 5\r\n\r\n", Failure::Invalid, Flaw::BadName},
        {"a folded line before any field", ok + " Content-Length: 5\r\n\r\n", Failure::Invalid, Flaw::FoldFirst},
        // Values that contradict themselves.
        {"two Locations", ok + "Location: /a\r\nLocation: /b\r\n\r\n", Failure::Invalid, Flaw::TwoLocations},
        {"chunked over gzip over chunked", ok + "Transfer-Encoding: chunked, gzip, chunked\r\n\r\n", Failure::Invalid,
         Flaw::ChunkedTwice},
        {"chunked again after another line's gzip",
         ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n", Failure::Invalid,
         Flaw::ChunkedTwice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpResponseHead h;
        h.Feed(c.wire);
        // Done covers both endings. Without it a head still waiting for more bytes would report no
        // failure and could be mistaken for one that passed the checks.
        ASSERT_TRUE(h.Done());
        EXPECT_EQ(h.Complete(), c.failure == Failure::None);
        EXPECT_EQ(h.failure(), c.failure);
        EXPECT_EQ(h.flaw(), c.flaw);
    }

    // What is shown of the version is bounded however long the server makes it.
    HttpResponseHead v2, longMinor;
    // No blank line follows, so the version must be judged as soon as the status line is read.
    v2.Feed("HTTP/1.2 200 OK\r\n");
    EXPECT_EQ(v2.flawDetail(), "HTTP/1.2");
    longMinor.Feed("HTTP/1." + std::string(100, '7') + " 200 OK\r\n");
    // "HTTP/1." takes 7 characters, so kMaxShown - 7 digits fill the shown part to exactly
    // kMaxShown, and the dots come on top of that.
    EXPECT_EQ(longMinor.flawDetail(), "HTTP/1." + std::string(HttpResponseHead::kMaxShown - 7, '7') + "...");
    HttpResponseHead bad;
    bad.Feed(ok + "Content-Length: 7\r\nContent-Length: 6badness\r\nContent-Length: x\r\n\r\n");
    EXPECT_EQ(bad.lengthKind(), Length::Bad);
    // Of the two values that do not read, the first is the one kept for showing. The readable 7
    // before it does not rescue the length.
    EXPECT_EQ(bad.badLength(), "6badness");

    // A folded value is the lines joined by one blank; the field after it is read as it stands.
    HttpResponseHead folded;
    // Blanks at the start and end of each continuation are dropped before joining: "/a", " \t b "
    // and "\tc" become "/a b c". The ETag line begins without a blank and so starts a new field.
    folded.Feed(ok + "Location: /a\r\n \t b \r\n\tc\r\nETag: \"e\"\r\nLast-Modified: Mon, 15 Jun\r\n 1998 12:34:56 GMT\r\n\r\n");
    ASSERT_TRUE(folded.Complete());
    EXPECT_EQ(folded.location(), "/a b c");
    EXPECT_EQ(folded.etag(), "\"e\"");
    // The folded line is rebuilt as a single line with one line end, so it can still be compared
    // with a stored line that was never folded.
    EXPECT_EQ(folded.lastModifiedLine(), "Last-Modified: Mon, 15 Jun 1998 12:34:56 GMT\r\n");

    // Nothing of a 204's or a 304's head makes a body of it.
    for (const char* status : {"HTTP/1.1 204 No Content\r\n", "HTTP/1.1 304 Not Modified\r\n"}) {
        HttpResponseHead none;
        // Both headers would normally frame a body. The status must outweigh them, or a reader
        // would wait on the connection for bytes that do not come.
        none.Feed(std::string(status) + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n");
        EXPECT_TRUE(none.Complete());
        EXPECT_TRUE(none.bodyless()) << status;
    }
    HttpResponseHead body;
    body.Feed(ok + "\r\n");
    EXPECT_FALSE(body.bodyless());
}

TEST(HttpHeadTest, InterimAnswersAreReadPastWithinTheLimitsOfOneHead) {
    HttpResponseHead h;
    // The blank lines that close the 100 and the 103 must return true, otherwise FeedLines would
    // stop at the second line. Only the ninth line ends the head.
    EXPECT_EQ(FeedLines(h, {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 103 Early Hints\r\n", "Link: </a.css>\r\n",
                            "Content-Length: 99\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"}),
              9u);
    ASSERT_TRUE(h.Complete());
    EXPECT_EQ(h.status(), 200);
    EXPECT_EQ(h.interimAnswers(), 2);
    // Nothing of an interim answer counts for the real one.
    EXPECT_EQ(h.length(), 3);
    // If the 99 from the 103 answer were carried over, it would stand beside the 3 and make the
    // kind Conflict.
    EXPECT_EQ(h.lengthKind(), Length::Valid);

    // 101 is a final answer (which the workers never ask for).
    HttpResponseHead up;
    // The other 1xx codes used here are read past, but after a 101 no further status line follows,
    // so its blank line has to complete the head.
    FeedLines(up, {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: h2c\r\n", "\r\n"});
    EXPECT_TRUE(up.Complete());
    EXPECT_EQ(up.status(), 101);

    // 500 lines at most, the blank line included, interim answers included.
    auto withLines = [](size_t n, const std::string& first) {
        // Builds exactly n lines. For 500 and a 200 status line that is the status line, 498
        // fillers and the blank line; the loop stops one short to leave room for the blank.
        std::vector<std::string> lines{first};
        // An interim first line needs its own blank line and then a final status line, or the head
        // would never complete. These lines count toward n, leaving fewer fillers.
        if (first.rfind("HTTP/1.1 1", 0) == 0) lines.push_back("\r\n"), lines.push_back("HTTP/1.1 200 OK\r\n");
        while (lines.size() + 1 < n) lines.push_back("X-Line: 1\r\n");
        lines.push_back("\r\n");
        return lines;
    };
    for (const std::string first : {"HTTP/1.1 200 OK\r\n", "HTTP/1.1 100 Continue\r\n"}) {
        SCOPED_TRACE(first);
        HttpResponseHead fits, over;
        // The limit itself still passes and one line more fails, which fixes the boundary from
        // both sides.
        FeedLines(fits, withLines(HttpResponseHead::kMaxHeadLines, first));
        EXPECT_TRUE(fits.Complete());
        FeedLines(over, withLines(HttpResponseHead::kMaxHeadLines + 1, first));
        EXPECT_TRUE(over.Failed());
        EXPECT_EQ(over.failure(), HttpResponseHead::Failure::TooLarge);
    }
    // 256 KiB at most, in lines that each fit.
    const std::string big = "X-Big: " + std::string(60000, 'b') + "\r\n";
    HttpResponseHead four, five;
    FeedLines(four, {"HTTP/1.1 200 OK\r\n", big, big, big, big, "\r\n"});
    EXPECT_TRUE(four.Complete());
    FeedLines(five, {"HTTP/1.1 200 OK\r\n", big, big, big, big, big, "\r\n"});
    EXPECT_EQ(five.failure(), HttpResponseHead::Failure::TooLarge);
    // Fed as bytes, an endless line fails at the limit.
    HttpResponseHead endless;
    endless.Feed("HTTP/1.1 200 OK\r\nX-Endless: ");
    // The cap of 100 rounds is about 400 KB, well beyond the limit, so if the limit stopped
    // working the test would fail rather than loop forever.
    for (int i = 0; i < 100 && !endless.Done(); ++i) endless.Feed(std::string(4096, 'e'));
    EXPECT_EQ(endless.failure(), HttpResponseHead::Failure::TooLarge);
}

TEST(HttpHeadTest, BytesInPiecesStopAtTheBlankLineAndRefuseOverlongLines) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n";
    const std::string wire = head + "abc";
    // Runs through to the full size, so the first piece may be empty, may be everything, and may
    // end between a carriage return and its line feed.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        SCOPED_TRACE(cut);
        HttpResponseHead h;
        size_t used = h.Feed(std::string_view(wire).substr(0, cut));
        // Goes on from what was taken, not from the cut. With the cut at 40 the first call takes
        // the 38 bytes of the head, and the second is offered "abc" and must take none of it.
        used += h.Feed(std::string_view(wire).substr(used));
        EXPECT_EQ(used, head.size());
        EXPECT_TRUE(h.Complete());
        EXPECT_EQ(h.length(), 3);
    }
    // The limit counts the line end: 8 characters of name and blank, kMaxLine - 10 letters and 2
    // for the line end make kMaxLine.
    const std::string fits = "X-Long: " + std::string(HttpResponseHead::kMaxLine - 10, 'a') + "\r\n";
    ASSERT_EQ(fits.size(), HttpResponseHead::kMaxLine);
    HttpResponseHead ok;
    EXPECT_EQ(ok.Feed("HTTP/1.1 200 OK\r\n" + fits + "\r\n"), 17 + fits.size() + 2);
    EXPECT_TRUE(ok.Complete());
    // One byte more fails the head at that byte, wherever the line ends.
    for (const std::string& tail : {std::string("a\r\n\r\n"), std::string("aaaa")}) {
        HttpResponseHead bad;
        // Without its line end the long line has kMaxLine - 2 bytes, so the third byte of either
        // tail is the one too many. It is a line feed in the first tail and a letter in the
        // second, and it is counted as taken.
        EXPECT_EQ(bad.Feed("HTTP/1.1 200 OK\r\n" + fits.substr(0, fits.size() - 2) + tail), 17 + fits.size() + 1);
        EXPECT_TRUE(bad.Failed());
        // A failed head takes no more bytes, not even a line end that would close the overlong
        // line.
        EXPECT_EQ(bad.Feed("\r\n"), 0u);
    }
}

// Random and mutated heads, fed in random pieces: nothing may crash, and the result is the one
// the whole head fed at once gives.
TEST(HttpHeadTest, PiecesAgreeWithOneFeedForRandomHeads) {
    // The fixed seed makes a failing run repeat, and the checks at the end of the loop print the
    // input.
    std::mt19937 gen(11);
    const std::vector<std::string> seeds = {
        "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 10-19/40\r\nContent-Length: 10\r\nConnection: close\r\n\r\nbody",
        "HTTP/1.0 200 OK\nTransfer-Encoding: gzip, chunked\nLast-Modified: Mon, 15 Jun 1998 12:34:56 GMT\nETag: \"x\"\n\n",
        "HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Disposition: attachment; filename=a.zip\r\n\r\n",
        "HTTP/1.1 503 Busy\r\nRetry-After: 3\r\nAccept-Ranges: bytes\r\nContent-Length: -1\r\n\r\n",
    };
    // Line feeds and carriage returns are in the set so that edits can split or join lines. The
    // users below subtract one from its size to leave out the terminating NUL.
    const char alphabet[] = "HTTP/1.0 2065:\r\n\n\t-,;abcxyzContent-LengthRange";
    int complete = 0, failed = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string input = seeds[gen() % seeds.size()];
        // Can be 0, so some seeds go through unchanged.
        const int edits = static_cast<int>(gen() % 6);
        // An erase can empty the text, and the modulo on the next line would then divide by zero.
        for (int e = 0; e < edits && !input.empty(); ++e) {
            const size_t at = gen() % input.size();
            switch (gen() % 3) {
            case 0: input[at] = alphabet[gen() % (sizeof(alphabet) - 1)]; break;
            // A count reaching past the end is fine: erase stops at the end of the string.
            case 1: input.erase(at, 1 + gen() % 8); break;
            default: input.insert(at, std::string(1 + gen() % 3, alphabet[gen() % (sizeof(alphabet) - 1)])); break;
            }
        }
        // Puts a run at least as long as the line limit into the middle, to reach the overlong
        // path both whole and in pieces.
        if (i % 50 == 0) input.insert(input.size() / 2, std::string(HttpResponseHead::kMaxLine + gen() % 3, 'q'));
        if (i % 7 == 0) {
            // May grow or shrink the text; the loop below overwrites whatever is there. A size of
            // 0 gives empty input, for which both heads must stay in their starting state. When i
            // is a multiple of 350 this also replaces the long run inserted just before.
            input.resize(gen() % 64);
            for (auto& c : input) c = alphabet[gen() % (sizeof(alphabet) - 1)];
        }
        HttpResponseHead whole;
        const size_t wholeUsed = whole.Feed(input);
        ASSERT_LE(wholeUsed, input.size());
        HttpResponseHead pieces;
        // The offset moves by what was offered and used by what was taken. They part only at the
        // piece in which the head ends.
        size_t used = 0, offset = 0;
        while (offset < input.size()) {
            // Pieces of 1 to 24 bytes are short enough to cut most header lines at least once.
            const size_t n = std::min<size_t>(input.size() - offset, 1 + gen() % 24);
            const size_t took = pieces.Feed(std::string_view(input).substr(offset, n));
            ASSERT_LE(took, n);
            used += took;
            // What a head leaves is only ever past its end.
            if (took < n) {
                ASSERT_TRUE(pieces.Done());
                // The rest belongs to the body. If the head ends exactly with a piece, nothing is
                // left over yet, and it is the next piece that is refused and stops the loop.
                break;
            }
            offset += n;
        }
        // Equal counts mean that both heads stopped at the same byte, which Summary alone would
        // not show.
        ASSERT_EQ(used, wholeUsed) << input;
        ASSERT_EQ(Summary(pieces), Summary(whole)) << input;
        // Counting the whole head is enough, since Summary has just shown the other to agree on
        // both flags. Input that ends before its blank line can add to neither count.
        complete += whole.Complete();
        failed += whole.Failed();
    }
    // The mutations leave both kinds of ending common enough to have been compared.
    EXPECT_GT(complete, 1000);
    EXPECT_GT(failed, 200);
}

}  // namespace
}  // namespace qb
