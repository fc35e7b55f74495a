#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/internal/http_protocol.h"

namespace qb {

// The head of one HTTP response, read without I/O: fed the status line first, then one header
// line at a time, until the blank line that ends it. Interim answers (1xx but 101) before it are
// read past, as RFC 9110 15.2 asks of a client; a 101 ends the head like a final answer, and the
// worker, which never asks to switch protocols, refuses it. It keeps what the workers act on;
// the worker decides what each value means for its request. A header that comes twice counts as
// it was last sent, except Transfer-Encoding, whose lists add up, Content-Length, which must
// say the same each time, and Location, which may only repeat itself.
//
// A head HTTP/1.1 calls invalid fails as Invalid, since no reading of it can be trusted: a
// version other than 1.0 or 1.1, a NUL or a carriage return that ends no line, a header line
// that is no "name: value" field, two Locations that differ, chunked applied twice. A line that
// continues the field above it (obsolete folding) is joined to it by a blank, as RFC 9112 5.2
// asks of a user agent; one before the first field continues nothing and is invalid.
class HttpResponseHead {
public:
    // Longest status or header line accepted; a longer one fails the head instead of being cut.
    static constexpr size_t kMaxLine = 64 * 1024;
    // A head, its interim answers included, may not be longer than this or have more lines: a
    // server that never ends its head is cut off there.
    static constexpr size_t kMaxHeadBytes = 256 * 1024;
    static constexpr size_t kMaxHeadLines = 500;

    // Conflict: two Content-Length values that differ, which leaves the body's end unknowable.
    enum class Length { None, Valid, Bad, Conflict };
    enum class Failure { None, NoStatus, TooLarge, Invalid };
    // What made an Invalid head so.
    enum class Flaw { None, Version, StrayByte, NoColon, BadName, FoldFirst, TwoLocations, ChunkedTwice };

    // The empty line that ends a head: a line feed, or a carriage return and a line feed.
    static bool IsEndOfHead(const std::string& line);

    // One line, its line end included. False once the head takes no more lines: the blank line
    // of the final answer has come, the status line was none, or the head grew too large.
    bool FeedLine(const std::string& line);
    // Bytes as they arrive, in pieces of any size: how many of them belong to the head (none past
    // its blank line, none once it is done).
    size_t Feed(std::string_view bytes);
    // The reader met a line longer than kMaxLine: the head fails as too large.
    void LineTooLong() { Fail(Failure::TooLarge); }

    bool Complete() const { return state_ == State::Complete; }
    // The status line is no status line, the head is too large, or it is invalid.
    bool Failed() const { return state_ == State::Failed; }
    Failure failure() const { return failure_; }
    Flaw flaw() const { return flaw_; }
    // For a Version flaw, the version as sent (at most kMaxShown bytes of it).
    const std::string& flawDetail() const { return flawDetail_; }
    // Longest piece of a server's text kept to be shown.
    static constexpr size_t kMaxShown = 40;
    bool Done() const { return Complete() || Failed(); }
    bool HasStatus() const { return state_ == State::Headers || state_ == State::Complete; }
    // Interim answers read past before this one.
    int interimAnswers() const { return interim_; }

    long status() const { return status_; }
    // The status line as received, without its line end.
    const std::string& statusLine() const { return statusLine_; }
    // HTTP/1.1 keeps a connection unless it says otherwise; HTTP/1.0 only when it says so.
    bool keepAlive() const { return keepAlive_; }

    // Content-Length: Bad for a value ParseContentLength refuses (a sign, no digits); a list of
    // equal values ("5, 5") and equal repeats are one length; values that differ are Conflict.
    // Under a Transfer-Encoding the length does not frame the body (RFC 9112 6.3), and the
    // answer to CONNECT has none, so the worker that reads a body decides what Bad means.
    Length lengthKind() const { return lengthKind_; }
    int64_t length() const { return length_; }
    // The first value that did not read, as sent (at most kMaxShown bytes of it).
    const std::string& badLength() const { return badLength_; }
    // An answer that has no body whatever its head says (RFC 9112 6.3): 1xx, 204 and 304.
    bool bodyless() const { return status_ / 100 == 1 || status_ == 204 || status_ == 304; }
    // The transfer codings of every Transfer-Encoding line, in the order they were applied,
    // identity left out, and chunked named again right after itself once.
    const std::vector<std::string>& codings() const { return codings_; }
    // The last coding is chunked.
    bool chunked() const;
    // Some transfer coding: the body is not the entity's bytes as they are.
    bool encoded() const { return !codings_.empty(); }
    // Content-Range as sent, and as read; nullopt without one or for one ParseContentRange refuses.
    const std::optional<std::string>& contentRange() const { return contentRange_; }
    std::optional<ContentRange> range() const;
    bool acceptsByteRanges() const { return acceptsByteRanges_; }
    const std::optional<std::string>& location() const { return location_; }
    const std::optional<std::string>& retryAfter() const { return retryAfter_; }
    // The whole Last-Modified line as received, line end included; empty without one.
    const std::string& lastModifiedLine() const { return lastModifiedLine_; }
    // Empty without one.
    const std::string& etag() const { return etag_; }
    // The Content-Disposition value, from which a file name may come; empty without one.
    const std::string& contentDisposition() const { return contentDisposition_; }
    // The values of the Link, Digest and Repr-Digest fields, each in the order received (at
    // most kMaxListedFields of each; the head's own bound limits their length).
    const std::vector<std::string>& links() const { return links_; }
    const std::vector<std::string>& digests() const { return digests_; }
    const std::vector<std::string>& reprDigests() const { return reprDigests_; }
    static constexpr size_t kMaxListedFields = 32;

private:
    enum class State { StatusLine, Headers, Complete, Failed };
    bool FeedStatusLine(const std::string& line);
    // A header line is held until the next shows whether it continues the field.
    void HoldHeader(const std::string& line);
    void FeedHeader(const std::string& line);
    void FeedLength(const std::string& value);
    void FeedCodings(const std::string& value);
    void Fail(Failure why);
    void Invalid(Flaw flaw, std::string detail = {});

    State state_ = State::StatusLine;
    Failure failure_ = Failure::None;
    Flaw flaw_ = Flaw::None;
    std::string flawDetail_;
    std::string held_;  // a header line not yet read, its line end included
    size_t lines_ = 0, bytes_ = 0;  // over the interim answers too
    int interim_ = 0;
    std::string partial_;  // a line that Feed has begun
    long status_ = 0;
    std::string statusLine_;
    bool keepAlive_ = false;
    Length lengthKind_ = Length::None;
    int64_t length_ = 0;
    bool lengthSeen_ = false, lengthBad_ = false, lengthConflict_ = false;
    int64_t seenLength_ = 0;
    std::string badLength_;
    std::vector<std::string> codings_;
    std::vector<std::string> links_, digests_, reprDigests_;
    std::optional<std::string> contentRange_;
    bool acceptsByteRanges_ = false;
    std::optional<std::string> location_;
    std::optional<std::string> retryAfter_;
    std::string lastModifiedLine_;
    std::string etag_;
    std::string contentDisposition_;
};

}  // namespace qb
