#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/job_record.h"

namespace qb {

// What a job sends of its own besides the URL: the session a browser handed over with a caught
// link (its cookies, the page it came from, its user agent) or what the user gave on the command
// line. Kept in the job record (COOKIE, REFERER, USERAGENT, HEADERS); a front end fills one of
// these and applies it to the record it is about to add.
struct JobRequest {
    std::string cookie{};     // one Cookie header's value: "a=b; c=d"
    std::string referer{};
    std::string userAgent{};  // overrides AGENT for this job when not empty
    std::vector<std::string> headers{};  // further header lines, "Name: value" each

    bool Empty() const { return cookie.empty() && referer.empty() && userAgent.empty() && headers.empty(); }
};

// Bounds that keep one job's request within what servers take in a head (nginx: 8 KiB a line by
// default, browsers send no more than that of cookies to one site either).
inline constexpr size_t kJobCookieMax = 16 * 1024;
inline constexpr size_t kJobHeaderLineMax = 8 * 1024;
inline constexpr size_t kJobHeadersMax = 32;

// False for text that could add a line of its own to a request (CR, LF, NUL) or is longer than `max`.
bool IsSafeRequestText(const std::string& text, size_t max);

// Takes one "Name: value" line as curl and wget do: a Cookie line adds to the cookies, a
// User-Agent or Referer line sets those; any other becomes an extra header. Refused (false, the
// reason in `error`): a line that is no header field or holds a line break, and the fields the
// engine itself frames the request with (Host, Range, Connection, Content-Length,
// Transfer-Encoding, Proxy-*). An Accept line replaces the request's own "Accept: */*"; an
// Authorization line replaces an earlier one and, when the request is built, the job's login.
bool AddRequestHeader(JobRequest& request, const std::string& line, std::string& error);

// The record's request data, and back. HEADERS holds the extra lines separated by '\n'.
JobRequest RequestOfRecord(const JobRecord& record);
void ApplyRequest(JobRecord& record, const JobRequest& request);
std::vector<std::string> HeaderLines(const std::string& headers);

// How many cookies a Cookie value holds ("a=b; c=d": 2), to tell the user so without showing any.
size_t CookieCount(const std::string& cookie);

// Scheme, host (without regard to case) and port (the scheme's own when none is written) alike.
bool SameOrigin(const std::string& a, const std::string& b);

// A redirect's new job, made from the request of the job it came from: going to another origin,
// it drops the cookies and every Authorization (the job's login as well as an extra header), as
// browsers do; the referer, the user agent and the other headers stay. `record` is the new job.
void DropCredentialsOnOtherOrigin(JobRecord& record, const std::string& fromUrl, const std::string& toUrl);
void DropCredentialsOnOtherOrigin(JobRequest& request, const std::string& fromUrl, const std::string& toUrl);

// The request data as the further strings of a WM_ADDJOB frame, after the URL and the comment:
// pairs of a name ("cookie", "referer", "user-agent", "header") and its value. A sender that
// sends none sends a frame of two strings, as before.
std::vector<std::string> RequestChannelStrings(const JobRequest& request);
// Reads the pairs from strings[from] on; false, the reason in `error`, for an unknown name, an
// odd count, or a value with a line break, a NUL or beyond its bound.
bool RequestFromChannelStrings(const std::vector<std::string>& strings, size_t from, JobRequest& out, std::string& error);

}  // namespace qb
