#include "engine/internal/http_head.h"

#include <strings.h>

namespace qb {

namespace {
std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// The line end a line came with: "\r\n", "\n", or none.
std::string LineEnd(const std::string& line) {
    if (line.empty() || line.back() != '\n') return "";
    return line.size() > 1 && line[line.size() - 2] == '\r' ? "\r\n" : "\n";
}

// A NUL, or a carriage return that is not the one right before the line feed: either lets two
// readers of the same bytes see different lines (RFC 9112 2.2).
bool HasStrayByte(const std::string& line) {
    const size_t end = line.size() - LineEnd(line).size();
    for (size_t i = 0; i < end; ++i)
        if (line[i] == '\0' || line[i] == '\r') return true;
    return false;
}

// A server's text as much of it is shown: the first bytes, and "..." when there were more.
std::string Excerpt(const std::string& text) {
    if (text.size() <= HttpResponseHead::kMaxShown) return text;
    return text.substr(0, HttpResponseHead::kMaxShown) + "...";
}

bool NameIs(const std::string& name, const char* want) { return strcasecmp(name.c_str(), want) == 0; }

std::string Trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The elements of a comma-separated field value, trimmed; empty elements are dropped (RFC 9110 5.6.1).
std::vector<std::string> ListElements(const std::string& value) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) comma = value.size();
        std::string element = Trimmed(value.substr(start, comma - start));
        if (!element.empty()) out.push_back(std::move(element));
        start = comma + 1;
    }
    return out;
}
}  // namespace

bool HttpResponseHead::IsEndOfHead(const std::string& line) { return line == "\n" || line == "\r\n"; }

void HttpResponseHead::Fail(Failure why) {
    state_ = State::Failed;
    failure_ = why;
}

void HttpResponseHead::Invalid(Flaw flaw, std::string detail) {
    Fail(Failure::Invalid);
    flaw_ = flaw;
    flawDetail_ = std::move(detail);
}

bool HttpResponseHead::chunked() const {
    return !codings_.empty() && strcasecmp(codings_.back().c_str(), "chunked") == 0;
}

bool HttpResponseHead::FeedLine(const std::string& line) {
    if (Done()) return false;
    ++lines_;
    bytes_ += line.size();
    if (line.size() > kMaxLine || bytes_ > kMaxHeadBytes || lines_ > kMaxHeadLines) {
        Fail(Failure::TooLarge);
        return false;
    }
    switch (state_) {
    case State::StatusLine: return FeedStatusLine(line);
    case State::Headers:
        if (IsEndOfHead(line)) {
            HoldHeader("");
            if (Failed()) return false;
            if (status_ >= 100 && status_ <= 199 && status_ != 101) {
                // An interim answer: the real one follows, in a head of its own.
                const size_t lines = lines_, bytes = bytes_;
                const int interim = interim_ + 1;
                *this = HttpResponseHead();
                lines_ = lines;
                bytes_ = bytes;
                interim_ = interim;
                return true;
            }
            state_ = State::Complete;
            return false;
        }
        if (HasStrayByte(line)) {
            Invalid(Flaw::StrayByte);
            return false;
        }
        if (line[0] == ' ' || line[0] == '\t') {
            // Obsolete folding: the field above goes on, the line end and blanks between are one blank.
            if (held_.empty()) {
                Invalid(Flaw::FoldFirst);
                return false;
            }
            std::string head = TrimLineEnd(held_);
            while (!head.empty() && (head.back() == ' ' || head.back() == '\t')) head.pop_back();
            held_ = head + ' ' + Trimmed(TrimLineEnd(line)) + LineEnd(line);
            return true;
        }
        {
            std::string name, value;
            if (!SplitHeaderField(line, name, value)) {
                Invalid(line.find(':') == std::string::npos ? Flaw::NoColon : Flaw::BadName);
                return false;
            }
        }
        HoldHeader(line);
        return !Failed();
    default:
        return false;
    }
}

bool HttpResponseHead::FeedStatusLine(const std::string& line) {
    statusLine_ = TrimLineEnd(line);
    std::string version, code;
    ParseHeaderLine(line, version, code);
    // No status line at all, as an HTTP/0.9 answer or another protocol sends: the line is no head.
    if (strncasecmp(version.c_str(), "HTTP/", 5) != 0) {
        Fail(Failure::NoStatus);
        return false;
    }
    if (HasStrayByte(line)) {
        Invalid(Flaw::StrayByte);
        return false;
    }
    // The version is case-sensitive (RFC 9112 2.3); a head of any other version is not read as 1.1's.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        Invalid(Flaw::Version, Excerpt(version));
        return false;
    }
    if (!ParseStatusLine(line, status_)) {
        status_ = 0;
        Fail(Failure::NoStatus);
        return false;
    }
    keepAlive_ = version == "HTTP/1.1";
    state_ = State::Headers;
    return true;
}

void HttpResponseHead::HoldHeader(const std::string& line) {
    const std::string ready = std::move(held_);
    held_ = line;
    if (!ready.empty()) FeedHeader(ready);
}

void HttpResponseHead::FeedHeader(const std::string& line) {
    std::string name, value;
    if (!SplitHeaderField(line, name, value)) return;
    if (NameIs(name, "Content-Length")) {
        FeedLength(value);
    } else if (NameIs(name, "Transfer-Encoding")) {
        FeedCodings(value);
    } else if (NameIs(name, "Content-Range")) {
        contentRange_ = value;
    } else if (NameIs(name, "Accept-Ranges")) {
        if (strcasecmp(value.c_str(), "bytes") == 0) acceptsByteRanges_ = true;
    } else if (NameIs(name, "Location")) {
        // Two places to go are none.
        if (location_ && *location_ != value) return Invalid(Flaw::TwoLocations);
        location_ = value;
    } else if (NameIs(name, "Retry-After")) {
        retryAfter_ = value;
    } else if (NameIs(name, "Last-Modified")) {
        lastModifiedLine_ = line;
    } else if (NameIs(name, "ETag")) {
        etag_ = value;
    } else if (NameIs(name, "Content-Disposition")) {
        contentDisposition_ = value;
    } else if (NameIs(name, "Link")) {
        if (links_.size() < kMaxListedFields) links_.push_back(value);
    } else if (NameIs(name, "Digest")) {
        if (digests_.size() < kMaxListedFields) digests_.push_back(value);
    } else if (NameIs(name, "Repr-Digest")) {
        if (reprDigests_.size() < kMaxListedFields) reprDigests_.push_back(value);
    } else if (NameIs(name, "Connection")) {
        if (strcasecmp(value.c_str(), "close") == 0) keepAlive_ = false;
        if (strcasecmp(value.c_str(), "keep-alive") == 0) keepAlive_ = true;
    }
}

void HttpResponseHead::FeedCodings(const std::string& value) {
    for (auto& coding : ListElements(value)) {
        // A coding may carry parameters ("gzip;q=1"): its name is what is undone.
        coding = Trimmed(coding.substr(0, coding.find(';')));
        if (strcasecmp(coding.c_str(), "identity") == 0) continue;
        if (strcasecmp(coding.c_str(), "chunked") == 0) {
            // Named again right after itself (a second line adding what the first said) it is the
            // one chunked coding; applied again over another coding it is one too many (RFC 9112 6.1).
            if (chunked()) continue;
            for (const auto& earlier : codings_)
                if (strcasecmp(earlier.c_str(), "chunked") == 0) return Invalid(Flaw::ChunkedTwice);
        }
        codings_.push_back(std::move(coding));
    }
}

void HttpResponseHead::FeedLength(const std::string& value) {
    std::vector<std::string> values = ListElements(value);
    if (values.empty()) values.push_back(value);
    for (const auto& v : values) {
        int64_t n = 0;
        if (!ParseContentLength(v, n)) {
            if (!lengthBad_) badLength_ = Excerpt(v);
            lengthBad_ = true;
        } else if (!lengthSeen_) {
            lengthSeen_ = true;
            seenLength_ = n;
        } else if (n != seenLength_) {
            lengthConflict_ = true;
        }
    }
    // Two readable values that differ outweigh one that does not read.
    lengthKind_ = lengthConflict_ ? Length::Conflict : lengthBad_ ? Length::Bad : Length::Valid;
    length_ = lengthKind_ == Length::Valid ? seenLength_ : 0;
}

size_t HttpResponseHead::Feed(std::string_view bytes) {
    size_t used = 0;
    while (used < bytes.size() && !Done()) {
        const std::string_view rest = bytes.substr(used);
        const size_t lf = rest.find('\n');
        const size_t take = lf == std::string_view::npos ? rest.size() : lf + 1;
        if (partial_.size() + take > kMaxLine) {
            // The byte that makes the line too long is the last one used, wherever the pieces cut.
            used += kMaxLine - partial_.size() + 1;
            partial_.clear();
            Fail(Failure::TooLarge);
            break;
        }
        partial_.append(rest.data(), take);
        used += take;
        if (lf == std::string_view::npos) break;
        FeedLine(partial_);
        partial_.clear();
    }
    return used;
}

std::optional<ContentRange> HttpResponseHead::range() const {
    if (!contentRange_) return std::nullopt;
    return ParseContentRange(*contentRange_);
}

}  // namespace qb
