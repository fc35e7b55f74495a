/*
 * Checks the decoder that undoes HTTP transfer codings, using wire data built here with zlib and a
 * small chunk writer. One test feeds the same bytes whole and in random pieces and expects the
 * same result, another checks the limits on how far a body may grow, and the last checks which
 * codings are known. Feed appends to the caller's string and reports how much input it used. When
 * the input runs out with the result still More, Close decides whether the body was complete.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/internal/transfer_coding.h"

namespace qb {
namespace {

using Result = TransferDecoder::Result;

// windowBits chooses the wrapper: 15 gives the zlib format, -15 a raw deflate stream, and 15 + 16
// gzip. deflateBound is asked after the set-up, so it allows for the wrapper and the worst case,
// and a single call with Z_FINISH can complete the stream. The buffer is then cut to what was
// written.
std::string Compress(const std::string& data, int windowBits) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
std::string Gzip(const std::string& d) { return Compress(d, 15 + 16); }

// Chunk("hello", 3) gives 3, hel, 2, lo and 0, each with its line end, and then the empty line.
// Sizes are in hex, so 999 is written as 3e7. The size must be above 0 or the loop would not
// advance, and trailer lines must bring their own line ends.
std::string Chunk(const std::string& data, size_t size, const std::string& trailer = "") {
    std::string out;
    for (size_t at = 0; at < data.size(); at += size) {
        const size_t n = std::min(size, data.size() - at);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", n);
        out += line + data.substr(at, n) + "\r\n";
    }
    return out + "0\r\n" + trailer + "\r\n";
}

// The body gathers what all Feed calls produced, and used adds up the wire bytes they took.
struct Outcome {
    Result result;
    std::string body;
    size_t used;
};

// Fed in pieces of at most `piece` bytes (0: all at once), then closed if still open.
Outcome Decode(const std::vector<std::string>& codings, const std::string& wire, size_t piece, std::mt19937* gen = nullptr) {
    TransferDecoder d(codings);
    Outcome o{Result::More, "", 0};
    size_t at = 0;
    while (at < wire.size() && o.result == Result::More) {
        // With a generator, each piece has a random length from 1 to `piece`; without one, pieces
        // have that length until the wire runs out.
        size_t n = piece ? std::min(wire.size() - at, gen ? 1 + (*gen)() % piece : piece) : wire.size();
        size_t used = 0;
        o.result = d.Feed(std::string_view(wire).substr(at, n), o.body, used);
        o.used += used;
        // Moves on by the whole piece, not by what was used: while the decoder answers More, it is
        // expected to have taken all of it.
        at += n;
    }
    // Stands for the connection's end. It completes a body in plain gzip, but turns a chunked body
    // that stopped after "5\r\nhel" into an error.
    if (o.result == Result::More) o.result = d.Close();
    return o;
}

TEST(TransferCodingTest, CodingsAreUndoneInTheReverseOfTheirOrder) {
    std::string data;
    std::mt19937 gen(5);
    // Every seventh byte is random and the rest are letters, so the data compresses but not to
    // almost nothing. The fixed seed makes each run the same.
    for (int i = 0; i < 50000; ++i) data += static_cast<char>(i % 7 == 0 ? gen() : 'a' + i % 13);
    const std::string next = "HTTP/1.1 200 OK\r\n";  // the next answer on a kept connection
    std::string twoMembers = Gzip(data.substr(0, 100)) + Gzip(data.substr(100));
    std::string cut = Gzip(data);
    cut.resize(cut.size() / 2);
    std::string damaged = Gzip(data);
    // Flips bits in one byte in the middle. Should the stream still inflate, gzip's checksum at
    // its end no longer matches.
    damaged[damaged.size() / 2] ^= 0x55;
    struct Case {
        const char* what;
        std::vector<std::string> codings;
        std::string wire;
        Result result;
        std::string body;  // when End
        size_t used;       // of the wire, when End; 0: all of it
    };
    // Codings are listed in the order they were applied, so {"gzip", "chunked"} goes with
    // Chunk(Gzip(data)). In the first case the used count must stop before the next answer, which
    // a kept connection still has to read.
    const Case cases[] = {
        {"chunked, the next answer left alone", {"chunked"}, Chunk(data, 999) + next, Result::End, data, Chunk(data, 999).size()},
        {"chunk extensions and a trailer", {"chunked"}, "5;ext=1\r\nhello\r\n0\r\nX-T: v\r\n\r\n", Result::End, "hello", 0},
        {"chunk data followed by more than its line end", {"chunked"}, "5\r\nhelloX\r\n0\r\n\r\n", Result::Error, "", 0},
        {"a chunk size that is none", {"chunked"}, "zz\r\n", Result::Error, "", 0},
        {"a chunked body cut short", {"chunked"}, "5\r\nhel", Result::Error, "", 0},
        {"gzip, chunked", {"gzip", "chunked"}, Chunk(Gzip(data), 1000), Result::End, data, 0},
        {"gzip alone, ended by the close", {"gzip"}, Gzip(data), Result::End, data, 0},
        {"x-gzip", {"x-gzip"}, Gzip(data), Result::End, data, 0},
        {"two gzip members", {"gzip"}, twoMembers, Result::End, data, 0},
        {"deflate in its zlib wrapper", {"deflate"}, Compress(data, 15), Result::End, data, 0},
        {"deflate raw", {"deflate"}, Compress(data, -15), Result::End, data, 0},
        {"chunked, then gzip over it", {"chunked", "gzip"}, Gzip(Chunk(data, 4096)), Result::End, data, 0},
        {"gzip cut short before the close", {"gzip"}, cut, Result::Error, "", 0},
        {"gzip cut short inside a complete chunked body", {"gzip", "chunked"}, Chunk(cut, 512), Result::Error, "", 0},
        {"damaged gzip", {"gzip"}, damaged, Result::Error, "", 0},
        {"bytes after a deflate stream", {"deflate"}, Compress(data, 15) + "junk", Result::Error, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome whole = Decode(c.codings, c.wire, 0);
        EXPECT_EQ(whole.result, c.result);
        // After an error the body is not compared, since it may hold what was undone before the
        // fault was found.
        if (c.result == Result::End) {
            EXPECT_TRUE(whole.body == c.body) << whole.body.size() << " of " << c.body.size();
            EXPECT_EQ(whole.used, c.used ? c.used : c.wire.size());
        }
        // Cut anywhere, the same result.
        for (size_t piece : {1, 2, 3, 700}) {
            // The piece size is also the seed, so a failing cut can be repeated. Size 1 splits the
            // wire at every byte, inside line ends, chunk sizes and gzip headers too.
            std::mt19937 g(static_cast<unsigned>(piece));
            const Outcome parts = Decode(c.codings, c.wire, piece, &g);
            EXPECT_EQ(parts.result, whole.result) << piece;
            if (c.result == Result::End) {
                EXPECT_TRUE(parts.body == whole.body) << piece;
                EXPECT_EQ(parts.used, whole.used) << piece;
            }
        }
    }
}

TEST(TransferCodingTest, ABodyThatUndoesToMoreThanItCanBeStopsSoonAfterItsBound) {
    std::string data;
    std::mt19937 gen(9);
    // 3 MiB with every fifth byte random, so it compresses at a ratio far below that of the zeros.
    for (int i = 0; i < 3 << 20; ++i) data += static_cast<char>(i % 5 == 0 ? gen() : 'a' + i % 7);
    const std::string zeros(16 << 20, '\0');  // deflate undoes these at about 1030 to 1
    struct Case {
        const char* what;
        std::vector<std::string> codings;
        std::string wire;
        int64_t length;  // SetLength's
        bool tooLarge;
    };
    // A length of 0 or more is itself the bound and replaces the ratio, which is why the last case
    // may undo 16 MiB of zeros. At -1 the length is unknown and the ratio to the wire bytes
    // applies. A length of 0 is a real bound: the single byte "x" exceeds it.
    const Case cases[] = {
        {"exactly the known length", {"gzip", "chunked"}, Chunk(Gzip(data), 4096), static_cast<int64_t>(data.size()), false},
        {"one byte past the known length", {"gzip"}, Gzip(data + "x"), static_cast<int64_t>(data.size()), true},
        {"a known length of 0", {"deflate"}, Compress("x", 15), 0, true},
        {"megabytes at a ratio an ordinary file has", {"gzip"}, Gzip(data), -1, false},
        {"zeros past the ratio", {"gzip"}, Gzip(zeros), -1, true},
        {"zeros past the ratio under chunked", {"gzip", "chunked"}, Chunk(Gzip(zeros), 8192), -1, true},
        {"a gzip of a gzip of zeros", {"gzip", "gzip"}, Gzip(Gzip(zeros)), -1, true},
        {"a bomb within a known length that the ratio would pass", {"gzip"}, Gzip(zeros), static_cast<int64_t>(zeros.size()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TransferDecoder d(c.codings);
        d.SetLength(c.length);
        std::string out;
        size_t fed = 0;
        Result r = Result::More;
        // As the sessions feed it: a slice at a time.
        while (fed < c.wire.size() && r == Result::More) {
            size_t used = 0;
            const std::string_view slice = std::string_view(c.wire).substr(fed, 4096);
            r = d.Feed(slice, out, used);
            // Counts whole slices, so after an early stop it can include bytes the decoder did not
            // use.
            fed += slice.size();
        }
        if (r == Result::More) r = d.Close();
        // An oversized body and a damaged one both end in Error; TooLarge tells them apart.
        EXPECT_EQ(d.TooLarge(), c.tooLarge);
        EXPECT_EQ(r, c.tooLarge ? Result::Error : Result::End);
        // What was undone passes its bound by no more than one inflate buffer.
        const uint64_t bound = c.length >= 0 ? static_cast<uint64_t>(c.length)
                                             : std::max<uint64_t>(TransferDecoder::kSmallBody, fed * TransferDecoder::kMaxRatio);
        // With the known length of 0, for example, at most 16384 bytes may come out before the
        // decoder stops.
        EXPECT_LE(out.size(), bound + 16 * 1024);
        if (c.tooLarge && c.length < 0) {
            EXPECT_LT(fed, 16u * 1024) << "a bomb is stopped at its start";
        }
    }
}

TEST(TransferCodingTest, OnlyKnownCodingsCanBeUndone) {
    EXPECT_EQ(TransferDecoder::Unknown({"gzip", "chunked"}), "");
    // Names are matched without regard to case.
    EXPECT_EQ(TransferDecoder::Unknown({"X-GZIP", "Deflate", "CHUNKED"}), "");
    EXPECT_EQ(TransferDecoder::Unknown({"chunked", "another"}), "another");
    EXPECT_EQ(TransferDecoder::Unknown({"br"}), "br");
    TransferDecoder d({"compress", "chunked"});
    std::string out;
    size_t used = 0;
    // The wire is a well-formed empty chunked body, so the error can only come from the unknown
    // coding in the list.
    EXPECT_EQ(d.Feed("0\r\n\r\n", out, used), Result::Error);
    // A chunked body is framed by itself; any other coding last ends with the connection.
    EXPECT_TRUE(TransferDecoder({"gzip", "chunked"}).Framed());
    EXPECT_FALSE(TransferDecoder({"chunked", "gzip"}).Framed());
}

}  // namespace
}  // namespace qb
