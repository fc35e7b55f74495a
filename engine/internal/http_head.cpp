#include "engine/internal/http_head.h"

#include <strings.h>

namespace qb {

namespace {
std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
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

bool HttpResponseHead::IsEndOfHead(const std::string& line) {
    return (!line.empty() && line[0] == '\n') || (line.size() > 1 && line[1] == '\n');
}

void HttpResponseHead::Fail(Failure why) {
    state_ = State::Failed;
    failure_ = why;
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
    case State::StatusLine:
        statusLine_ = TrimLineEnd(line);
        if (!ParseStatusLine(line, status_)) {
            status_ = 0;
            Fail(Failure::NoStatus);
            return false;
        }
        keepAlive_ = statusLine_.rfind("HTTP/1.1", 0) == 0;
        state_ = State::Headers;
        return true;
    case State::Headers:
        if (IsEndOfHead(line)) {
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
        FeedHeader(line);
        return true;
    default:
        return false;
    }
}

void HttpResponseHead::FeedHeader(const std::string& line) {
    std::string name, value;
    if (!SplitHeaderField(line, name, value)) return;
    if (NameIs(name, "Content-Length")) {
        FeedLength(value);
    } else if (NameIs(name, "Transfer-Encoding")) {
        for (auto& coding : ListElements(value)) {
            // A coding may carry parameters ("gzip;q=1"): its name is what is undone.
            coding = Trimmed(coding.substr(0, coding.find(';')));
            if (strcasecmp(coding.c_str(), "identity") != 0) codings_.push_back(std::move(coding));
        }
    } else if (NameIs(name, "Content-Range")) {
        contentRange_ = value;
    } else if (NameIs(name, "Accept-Ranges")) {
        if (strcasecmp(value.c_str(), "bytes") == 0) acceptsByteRanges_ = true;
    } else if (NameIs(name, "Location")) {
        location_ = value;
    } else if (NameIs(name, "Retry-After")) {
        retryAfter_ = value;
    } else if (NameIs(name, "Last-Modified")) {
        lastModifiedLine_ = line;
    } else if (NameIs(name, "ETag")) {
        etag_ = value;
    } else if (NameIs(name, "Content-Disposition")) {
        contentDisposition_ = value;
    } else if (NameIs(name, "Connection")) {
        if (strcasecmp(value.c_str(), "close") == 0) keepAlive_ = false;
        if (strcasecmp(value.c_str(), "keep-alive") == 0) keepAlive_ = true;
    }
}

void HttpResponseHead::FeedLength(const std::string& value) {
    std::vector<std::string> values = ListElements(value);
    if (values.empty()) values.push_back(value);
    for (const auto& v : values) {
        int64_t n = 0;
        if (!ParseContentLength(v, n)) {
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
