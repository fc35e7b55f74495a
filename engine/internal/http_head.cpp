#include "engine/internal/http_head.h"

#include <strings.h>

namespace qb {

namespace {
std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

bool NameIs(const std::string& name, const char* want) { return strcasecmp(name.c_str(), want) == 0; }

// Transfer-Encoding lists codings; the body is chunked when that is the last of them.
bool EndsInChunked(const std::string& value) {
    const size_t comma = value.rfind(',');
    std::string last = comma == std::string::npos ? value : value.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.erase(0, 1);
    return strcasecmp(last.c_str(), "chunked") == 0;
}
}  // namespace

bool HttpResponseHead::IsEndOfHead(const std::string& line) {
    return (!line.empty() && line[0] == '\n') || (line.size() > 1 && line[1] == '\n');
}

bool HttpResponseHead::FeedLine(const std::string& line) {
    switch (state_) {
    case State::StatusLine:
        statusLine_ = TrimLineEnd(line);
        if (!ParseStatusLine(line, status_)) {
            status_ = 0;
            state_ = State::Failed;
            return false;
        }
        keepAlive_ = statusLine_.rfind("HTTP/1.1", 0) == 0;
        state_ = State::Headers;
        return true;
    case State::Headers:
        if (IsEndOfHead(line)) {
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
        if (ParseContentLength(value, length_)) {
            lengthKind_ = Length::Valid;
        } else {
            lengthKind_ = Length::Bad;
            length_ = 0;
        }
    } else if (NameIs(name, "Transfer-Encoding")) {
        if (strcasecmp(value.c_str(), "identity") != 0) encoded_ = true;
        if (EndsInChunked(value)) chunked_ = true;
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
            state_ = State::Failed;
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
