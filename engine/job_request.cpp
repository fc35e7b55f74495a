// A job's own request data: the checks of what may go into a request, and the redirect rule.
#include "engine/job_request.h"

#include <strings.h>

#include <vector>

#include "engine/job_url.h"

namespace qb {
namespace {

// Only blanks and tabs at the two ends go; inner ones stay. Text made of nothing else gives an
// empty string, and the early return keeps npos out of the substr arithmetic.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The characters allowed in a header field's name. A blank is not among them, so AddRequestHeader
// refuses "Foo : bar".
bool IsTokenChar(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool NameIs(const std::string& name, const char* what) { return strcasecmp(name.c_str(), what) == 0; }

// The text before the first colon, untrimmed; empty when there is no colon, so such a line never
// matches a name looked for.
std::string HeaderName(const std::string& line) {
    size_t colon = line.find(':');
    return colon == std::string::npos ? std::string() : line.substr(0, colon);
}

}  // namespace

// Walks the string by its size, so a NUL in the middle is found too. Text of exactly `max` bytes
// passes.
bool IsSafeRequestText(const std::string& text, size_t max) {
    if (text.size() > max) return false;
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

// Field names are compared without regard to case. The value is trimmed and an extra header is put
// together again, so "X-A:1" is stored as "X-A: 1".
bool AddRequestHeader(JobRequest& request, const std::string& line, std::string& error) {
    if (!IsSafeRequestText(line, kJobHeaderLineMax)) {
        error = "a header with a line break, a NUL or more than " + std::to_string(kJobHeaderLineMax) + " bytes";
        return false;
    }
    const size_t colon = line.find(':');
    const std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
    bool token = !name.empty();
    for (unsigned char c : name) token = token && IsTokenChar(c);
    if (!token) {
        error = "not a header: " + line.substr(0, 80);
        return false;
    }
    // The token check refused an empty name, and with it a line without a colon, so `colon` is a
    // real position here. The value may still be empty.
    const std::string value = Trim(line.substr(colon + 1));
    for (const char* framed : {"Host", "Range", "Connection", "Connect", "Content-Length", "Transfer-Encoding"}) {
        if (NameIs(name, framed)) {
            error = "the request's own header: " + name;
            return false;
        }
    }
    // Compares the first six characters only, so the whole family is refused, whatever follows the
    // dash.
    if (strncasecmp(name.c_str(), "Proxy-", 6) == 0) {
        error = "the request's own header: " + name;
        return false;
    }
    if (NameIs(name, "Cookie")) {
        // An empty Cookie line is accepted and changes nothing, whereas an empty User-Agent or
        // Referer line clears the value set before.
        if (value.empty()) return true;
        // The bound applies to the joined value, separator included: 10000 bytes held and 6382
        // added make 16384 with the "; " and just fit; one byte more is refused and the old
        // cookies stay.
        const std::string joined = request.cookie.empty() ? value : request.cookie + "; " + value;
        if (joined.size() > kJobCookieMax) {
            error = "cookies of more than " + std::to_string(kJobCookieMax) + " bytes";
            return false;
        }
        request.cookie = joined;
    } else if (NameIs(name, "User-Agent")) {
        request.userAgent = value;
    } else if (NameIs(name, "Referer")) {
        request.referer = value;
    } else {
        // A later Authorization line replaces an earlier one, as -U replaces a User-Agent: a
        // request carries one.
        if (NameIs(name, "Authorization"))
            std::erase_if(request.headers, [](const std::string& h) { return NameIs(HeaderName(h), "Authorization"); });
        // Counted after the erase above: with 32 headers held, one of them Authorization, a new
        // Authorization line finds 31 and still fits.
        if (request.headers.size() >= kJobHeadersMax) {
            error = "more than " + std::to_string(kJobHeadersMax) + " headers";
            return false;
        }
        request.headers.push_back(name + ": " + value);
    }
    return true;
}

// Splits at each '\n' and silently skips pieces that cannot be header fields, so one bad line does
// not cost the job its others.
std::vector<std::string> HeaderLines(const std::string& headers) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < headers.size()) {
        size_t nl = headers.find('\n', at);
        if (nl == std::string::npos) nl = headers.size();
        std::string line = headers.substr(at, nl - at);
        // A stored line is used only as a header field: a CR left in it (an edited store) is not.
        if (!line.empty() && line.find('\r') == std::string::npos && line.find('\0') == std::string::npos &&
            line.find(':') != std::string::npos)
            out.push_back(std::move(line));
        // Steps over the '\n'; for the last line this lands past the end and stops the loop.
        at = nl + 1;
    }
    return out;
}

JobRequest RequestOfRecord(const JobRecord& record) {
    JobRequest r;
    r.cookie = record.COOKIE;
    r.referer = record.REFERER;
    r.userAgent = record.USERAGENT;
    r.headers = HeaderLines(record.HEADERS);
    return r;
}

// Replaces all four request fields of the record, so an empty member of `request` clears its
// field. The separator goes between lines only, giving text that HeaderLines splits into the same
// lines.
void ApplyRequest(JobRecord& record, const JobRequest& request) {
    record.COOKIE = request.cookie;
    record.REFERER = request.referer;
    record.USERAGENT = request.userAgent;
    record.HEADERS.clear();
    for (const auto& line : request.headers) {
        if (!record.HEADERS.empty()) record.HEADERS += '\n';
        record.HEADERS += line;
    }
}

// Counts the pieces between semicolons that are not blank, without looking for a '='. "a=b; ;
// c=d;" gives 2, and an empty value gives 0.
size_t CookieCount(const std::string& cookie) {
    size_t n = 0;
    size_t at = 0;
    while (at <= cookie.size()) {
        size_t semi = cookie.find(';', at);
        if (semi == std::string::npos) semi = cookie.size();
        if (!Trim(cookie.substr(at, semi - at)).empty()) ++n;
        at = semi + 1;
    }
    return n;
}

// A URL that does not parse, or whose scheme is none of ftp, http and https, matches nothing, not
// even itself. Callers then treat the move as one to another origin and withhold credentials.
bool SameOrigin(const std::string& a, const std::string& b) {
    JobUrl ua, ub;
    if (!ParseJobUrl(a, ua) || !ParseJobUrl(b, ub)) return false;
    if (ua.protocol == ProtocolOther || ua.protocol != ub.protocol) return false;
    return ua.port == ub.port && strcasecmp(ua.host.c_str(), ub.host.c_str()) == 0;
}

// InheritRedirectOptions calls this form on the request it carries over, before ApplyRequest
// writes it to the new job.
void DropCredentialsOnOtherOrigin(JobRequest& request, const std::string& fromUrl, const std::string& toUrl) {
    if (SameOrigin(fromUrl, toUrl)) return;
    request.cookie.clear();
    std::vector<std::string> kept;
    for (auto& line : request.headers)
        if (!NameIs(HeaderName(line), "Authorization")) kept.push_back(std::move(line));
    request.headers = std::move(kept);
}

// The record form filters the request fields through the form above, then clears the login too,
// since USER and PASS are no part of a JobRequest.
void DropCredentialsOnOtherOrigin(JobRecord& record, const std::string& fromUrl, const std::string& toUrl) {
    if (SameOrigin(fromUrl, toUrl)) return;
    JobRequest request = RequestOfRecord(record);
    DropCredentialsOnOtherOrigin(request, fromUrl, toUrl);
    ApplyRequest(record, request);
    record.HTTPUSEAUTH = 0;
    record.USER.clear();
    record.PASS.clear();
}

// Empty members are left out, so an empty request gives no strings. A cookie and one header give
// four: "cookie", its value, "header", its line.
std::vector<std::string> RequestChannelStrings(const JobRequest& request) {
    std::vector<std::string> out;
    if (!request.cookie.empty()) out.insert(out.end(), {"cookie", request.cookie});
    if (!request.referer.empty()) out.insert(out.end(), {"referer", request.referer});
    if (!request.userAgent.empty()) out.insert(out.end(), {"user-agent", request.userAgent});
    for (const auto& h : request.headers) out.insert(out.end(), {"header", h});
    return out;
}

// Starts from an empty request, so nothing `out` held before survives. On failure it may hold the
// pairs read before the bad one; use it only after true.
bool RequestFromChannelStrings(const std::vector<std::string>& strings, size_t from, JobRequest& out, std::string& error) {
    out = JobRequest{};
    // The size comparison comes first because the subtraction is unsigned and would wrap when
    // `from` lies past the end.
    if (strings.size() < from || (strings.size() - from) % 2 != 0) {
        error = "request data without a value";
        return false;
    }
    for (size_t i = from; i < strings.size(); i += 2) {
        const std::string& name = strings[i];
        const std::string& value = strings[i + 1];
        const size_t max = name == "cookie" ? kJobCookieMax : kJobHeaderLineMax;
        if (!IsSafeRequestText(value, max)) {
            error = "a " + name.substr(0, 20) + " with a line break, a NUL or more than " + std::to_string(max) + " bytes";
            return false;
        }
        if (name == "cookie") {
            out.cookie = value;
        } else if (name == "referer") {
            out.referer = value;
        } else if (name == "user-agent") {
            out.userAgent = value;
        } else if (name == "header") {
            // Header lines pass the same checks as typed ones, so a Host line is refused here too,
            // and a Cookie line adds to the cookies read so far.
            if (!AddRequestHeader(out, value, error)) return false;
        } else {
            error = "unknown request data " + name.substr(0, 20);
            return false;
        }
    }
    return true;
}

}  // namespace qb
