#pragma once
#include "engine/internal/engine_only.h"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/internal/http_protocol.h"

namespace qb {

// The head of one HTTP response, read without I/O: fed the status line first, then one header
// line at a time, until the blank line that ends it. It keeps what the workers act on; the
// worker decides what each value means for its request. A header that comes twice counts as it
// was last sent, except Transfer-Encoding, which once seen stays seen.
class HttpResponseHead {
public:
    // Longest status or header line accepted; a longer one fails the head instead of being cut.
    static constexpr size_t kMaxLine = 16 * 1024;

    enum class Length { None, Valid, Bad };

    // The empty line that ends a head: its first or second character is the line feed.
    static bool IsEndOfHead(const std::string& line);

    // One line, its line end included. False once the head takes no more lines: the blank line
    // has come, or the status line was none.
    bool FeedLine(const std::string& line);
    // Bytes as they arrive, in pieces of any size: how many of them belong to the head (none past
    // its blank line, none once it is done).
    size_t Feed(std::string_view bytes);

    bool Complete() const { return state_ == State::Complete; }
    // The status line is no status line, or (when fed bytes) a line was too long.
    bool Failed() const { return state_ == State::Failed; }
    bool Done() const { return Complete() || Failed(); }
    bool HasStatus() const { return state_ == State::Headers || state_ == State::Complete; }

    long status() const { return status_; }
    // The status line as received, without its line end.
    const std::string& statusLine() const { return statusLine_; }
    // HTTP/1.1 keeps a connection unless it says otherwise; HTTP/1.0 only when it says so.
    bool keepAlive() const { return keepAlive_; }

    // Content-Length: Bad for anything ParseContentLength refuses (a sign, a list, no digits).
    Length lengthKind() const { return lengthKind_; }
    int64_t length() const { return length_; }
    // Some Transfer-Encoding ends in chunked.
    bool chunked() const { return chunked_; }
    // Some Transfer-Encoding other than identity: the body is not the file's bytes as they are.
    bool encoded() const { return encoded_; }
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

private:
    enum class State { StatusLine, Headers, Complete, Failed };
    void FeedHeader(const std::string& line);

    State state_ = State::StatusLine;
    std::string partial_;  // a line that Feed has begun
    long status_ = 0;
    std::string statusLine_;
    bool keepAlive_ = false;
    Length lengthKind_ = Length::None;
    int64_t length_ = 0;
    bool chunked_ = false;
    bool encoded_ = false;
    std::optional<std::string> contentRange_;
    bool acceptsByteRanges_ = false;
    std::optional<std::string> location_;
    std::optional<std::string> retryAfter_;
    std::string lastModifiedLine_;
    std::string etag_;
    std::string contentDisposition_;
};

}  // namespace qb
