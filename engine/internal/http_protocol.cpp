/*
 * Builds the text of HTTP requests and reads single values out of response lines, with no I/O and
 * no state kept between calls. On the request side, caller text loses its line breaks, the path is
 * escaped, and the header lines are joined in a fixed order up to the blank line. On the reading
 * side, Scanner gives the lenient, scanf-like reading used for status lines, plain decimals and
 * dates, while lengths and ranges go through a digits-only parser. Readers report failure by false
 * or nullopt, and a numeric output is written only on success.
 */
#include "engine/internal/http_protocol.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "engine/internal/url_reference.h"
#include "engine/job_url.h"

namespace qb {
namespace {

// Whitespace as the C library's scanning functions see it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives -1 for anything but a hex digit, so callers test for >= 0: zero is a valid digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps a value inside its own header line: "a\r\nB: c" becomes "aB: c" instead of starting a
// second field. NUL goes too.
std::string WithoutLineBreaks(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

// The field of a "Name: value" line is `name`, without regard to case.
bool HeaderNameIs(const std::string& field, const char* name) {
    const size_t n = std::strlen(name);
    return field.size() > n && field[n] == ':' && strncasecmp(field.c_str(), name, n) == 0;
}

// A small reader with the scanning rules of "%s" and "%d".
class Scanner {
public:
    explicit Scanner(const std::string& s) : s_(s) {}

    // Takes everything up to the next blank, punctuation included, so a date's "Wed," keeps its
    // comma. At the end of the text `out` becomes empty and the result is false.
    bool Word(std::string& out) {
        SkipBlanks();
        const size_t start = i_;
        while (i_ < s_.size() && !IsBlank(s_[i_])) ++i_;
        out.assign(s_, start, i_ - start);
        return i_ > start;
    }

    // Reads an optional sign and the digits after it, stopping at the first other character. On
    // failure `out` is untouched but the position may have moved, so a caller cannot retry from
    // the same place.
    bool Number(int64_t& out) {
        SkipBlanks();
        bool negative = false;
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) negative = s_[i_++] == '-';
        if (i_ >= s_.size() || !IsDigit(s_[i_])) return false;
        uint64_t v = 0;
        // The negative side reaches one further: 9223372036854775808 fits only with a minus sign.
        const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
        while (i_ < s_.size() && IsDigit(s_[i_])) {
            const uint64_t digit = static_cast<uint64_t>(s_[i_++] - '0');
            // Checked before the step, so a long run of digits never wraps round.
            if (v > (limit - digit) / 10) return false;
            v = v * 10 + digit;
        }
        // Negated while still unsigned, because the smallest int64_t has no positive counterpart
        // that could be negated.
        out = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
        return true;
    }

    bool Int(int& out) {
        int64_t v;
        // Number must come first: `v` is unset until it succeeds, and the short circuit keeps the
        // range tests from reading it.
        if (!Number(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        out = static_cast<int>(v);
        return true;
    }

    // A literal character, not preceded by blanks.
    bool Literal(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    void SkipBlanks() {
        while (i_ < s_.size() && IsBlank(s_[i_])) ++i_;
    }
    size_t pos() const { return i_; }
    const std::string& text() const { return s_; }

private:
    // Held by reference, so the scanned string must outlive the scanner.
    const std::string& s_;
    size_t i_ = 0;
};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `month` must already be known to lie in 1 to 12, as it indexes the table.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: year -1 falls
    // in era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Days since 1 March. The fraction gives the days before the month: 31 for April (155 / 5), 61
    // for May (308 / 5).
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day zero from 0000-03-01 to
    // 1970-01-01. For that date era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

}  // namespace

std::string Base64Encode(const std::string& data) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for every three bytes begun: 4 bytes reserve 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // The casts matter where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign over the bits of its neighbours.
        const uint32_t v = (static_cast<uint8_t>(data[i]) << 16) | (static_cast<uint8_t>(data[i + 1]) << 8) |
                           static_cast<uint8_t>(data[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = data.size() - i;
    // One byte left over gives two characters and "==", two give three and "=": "A" becomes
    // "QQ==".
    if (rest) {
        uint32_t v = static_cast<uint8_t>(data[i]) << 16;
        if (rest == 2) v |= static_cast<uint8_t>(data[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Drops the fragment and escapes what may not stand in a request line, leaving valid escapes alone
// so that nothing is escaped twice: "/a b%20c%zz#top" becomes "/a%20b%20c%25zz".
std::string RequestTarget(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string target = path.substr(0, path.find('#'));
    std::string out;
    out.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(target[i]);
        // Both digits must lie inside the text; a "%4" at the very end is no escape and goes out
        // as "%254".
        const bool escape = c == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 && HexValue(target[i + 2]) >= 0;
        // Bytes from 0x7f up are escaped one by one, so a UTF-8 character becomes several escapes,
        // such as "%C3%A9".
        const bool unfit = c <= 0x20 || c >= 0x7f || (c == '%' && !escape) || std::strchr("\"<>\\^`{|}", c) != nullptr;
        if (unfit) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// In Get mode the request line carries the absolute URL for the proxy, under HTTP/1.0; otherwise
// just the path, under HTTP/1.1.
std::string BuildHttpRequest(const HttpRequestParams& p) {
    const std::string method = WithoutLineBreaks(p.method);
    const std::string host = UrlHost(WithoutLineBreaks(p.host));
    const std::string path = RequestTarget(p.path);
    // RFC 9112 7.2: a port other than the scheme's own is part of Host, or a server with virtual
    // hosts on several ports answers as the wrong site.
    const uint16_t defaultPort = p.https ? 443 : 80;
    const std::string hostField = p.port == defaultPort ? host : host + ":" + std::to_string(p.port);
    // The user's own Authorization line (and a Proxy-Authorization one from an edited store) wins
    // over the login the request would frame itself: two such lines are a request nginx refuses
    // with 400. Of several, the last one given is the one sent.
    std::vector<std::string> extras;
    // Positions in `extras`, not in p.extraHeaders, since skipped lines shift the two apart;
    // SIZE_MAX means none was given.
    size_t ownAuth = SIZE_MAX, ownProxyAuth = SIZE_MAX;
    for (const auto& line : p.extraHeaders) {
        std::string field = WithoutLineBreaks(line);
        // A line with no colon or with an empty name is no header field and is left out.
        if (field.find(':') == std::string::npos || field[0] == ':') continue;
        if (HeaderNameIs(field, "Authorization")) ownAuth = extras.size();
        if (HeaderNameIs(field, "Proxy-Authorization")) ownProxyAuth = extras.size();
        extras.push_back(std::move(field));
    }
    std::string r;
    if (p.proxyGetMode) {
        r += method + " http://" + host + ":" + std::to_string(p.port) + path + " HTTP/1.0\r\n";
        r += "Proxy-Connection: Close\r\n";
        if (p.proxyAuth && ownProxyAuth == SIZE_MAX)
            r += "Proxy-Authorization: Basic " + Base64Encode(p.proxyUser + ":" + p.proxyPass) + "\r\n";
    } else {
        r += method + " " + path + " HTTP/1.1\r\n";
        switch (p.persistence) {
        case HttpRequestParams::Persistence::Classic: r += "Connect: Close\r\n"; break;
        case HttpRequestParams::Persistence::KeepAlive: r += "Connection: keep-alive\r\n"; break;
        case HttpRequestParams::Persistence::Close: r += "Connection: close\r\n"; break;
        }
    }
    if (p.useAuth && ownAuth == SIZE_MAX) r += "Authorization: Basic " + Base64Encode(p.user + ":" + p.pass) + "\r\n";
    // Both ends are inclusive: 1024 and 2047 give "bytes=1024-2047", while rangeToEnd leaves the
    // end open as "bytes=1024-".
    if (p.hasRange)
        r += "Range: bytes=" + std::to_string(p.rangeFirst) + "-" + (p.rangeToEnd ? std::string() : std::to_string(p.rangeLast)) + "\r\n";
    r += "Host: " + hostField + "\r\n";
    if (!p.referer.empty()) r += "Referer: " + WithoutLineBreaks(p.referer) + "\r\n";
    if (!p.cookie.empty()) r += "Cookie: " + WithoutLineBreaks(p.cookie) + "\r\n";
    bool ownAccept = false;
    for (size_t i = 0; i < extras.size(); ++i) {
        const std::string& field = extras[i];
        if (HeaderNameIs(field, "Authorization") && i != ownAuth) continue;
        // A proxy's credentials go to the proxy only, which only Get mode speaks to in this head.
        if (HeaderNameIs(field, "Proxy-Authorization") && (i != ownProxyAuth || !p.proxyGetMode)) continue;
        r += field + "\r\n";
        // Comparing the colon too keeps "Accept-Encoding:" from counting as the user's own Accept.
        ownAccept = ownAccept || strncasecmp(field.c_str(), "Accept:", 7) == 0;
    }
    if (!ownAccept) r += "Accept: */*\r\n";
    // This also writes the empty line that ends the head, so any new field has to be added above
    // it.
    r += "User-Agent: " + WithoutLineBreaks(p.agent) + "\r\n\r\n";
    return r;
}

std::string BuildConnectRequest(const std::string& host, uint16_t port, bool auth,
                                const std::string& user, const std::string& pass) {
    std::string r = "CONNECT " + UrlHost(WithoutLineBreaks(host)) + ":" + std::to_string(port) + " HTTP/1.0\r\n";
    // The login needs no stripping of line breaks: Base64 output holds only its alphabet and "=".
    if (auth) r += "Proxy-Authorization: Basic " + Base64Encode(user + ":" + pass) + "\r\n";
    r += "\r\n";
    return r;
}

// Turns an inclusive run of 1024-byte blocks into inclusive byte offsets. The file's last block
// may be short, so it ends at the length: with 2500 bytes in 3 blocks, blocks 1 to 2 are bytes
// 1024 to 2499, and block 1 alone ends at 2047. A blockCount of 0 skips that case, as subtracting
// 1 would wrap; with blocks present, `length` must be at least 1.
void PieceByteRange(uint64_t current, uint64_t last, uint64_t blockCount, uint64_t length,
                    uint64_t& firstByte, uint64_t& lastByte) {
    firstByte = current * 1024;
    lastByte = (blockCount > 0 && last == blockCount - 1) ? length - 1 : last * 1024 + 1023;
}

// Takes the second word's number and ignores the reason phrase. The first word may be anything and
// the code's range is not judged; HttpResponseHead checks the version before calling.
bool ParseStatusLine(const std::string& line, long& code) {
    Scanner sc(line);
    std::string word;
    int64_t v;
    if (!sc.Word(word) || !sc.Number(v)) return false;
    if (v < std::numeric_limits<long>::min() || v > std::numeric_limits<long>::max()) return false;
    code = static_cast<long>(v);
    return true;
}

// Splits at blanks, not at the colon: "HTTP/1.1 200 OK" gives "HTTP/1.1" and "200", and a header's
// name would keep its colon. A lone word leaves `value` empty and still succeeds.
bool ParseHeaderLine(const std::string& line, std::string& name, std::string& value) {
    Scanner sc(line);
    value.clear();
    if (!sc.Word(name)) return false;
    sc.Word(value);
    return true;
}

// Reads a leading number and ignores what follows, so "12abc" gives 12; ParseContentLength refuses
// such text.
bool ParseDecimal(const std::string& text, int64_t& value) {
    Scanner sc(text);
    return sc.Number(value);
}

bool SplitHeaderField(const std::string& line, std::string& name, std::string& value) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    // A blank before the colon, as in "Host : x", refuses the line. The cast keeps bytes of 0x80
    // and above from comparing as negative; they pass.
    for (size_t i = 0; i < colon; ++i)
        if (IsBlank(line[i]) || static_cast<unsigned char>(line[i]) < 0x21 || line[i] == 0x7f) return false;
    name.assign(line, 0, colon);
    size_t start = colon + 1, end = line.size();
    while (start < end && (line[start] == ' ' || line[start] == '\t')) ++start;
    while (end > start && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
    // The line end was trimmed with the blanks, so "ETag:\r\n" is a valid field with an empty
    // value.
    value.assign(line, start, end - start);
    return true;
}

// Digits only: a sign, a blank or any other character refuses the whole value.
bool ParseContentLength(const std::string& value, int64_t& length) {
    if (value.empty()) return false;
    uint64_t v = 0;
    for (char c : value) {
        if (!IsDigit(c)) return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tested before the multiplication so it cannot pass the int64_t maximum: after
        // 922337203685477580 a 7 is taken and an 8 refused.
        if (v > (static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - digit) / 10) return false;
        v = v * 10 + digit;
    }
    length = static_cast<int64_t>(v);
    return true;
}

std::optional<ContentRange> ParseContentRange(const std::string& value) {
    if (value.size() < 6 || strncasecmp(value.c_str(), "bytes", 5) != 0) return std::nullopt;
    size_t i = 5;
    if (value[i] != ' ' && value[i] != '\t') return std::nullopt;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    const std::string bounds = value.substr(i);
    const size_t dash = bounds.find('-'), slash = bounds.find('/');
    if (dash == std::string::npos || slash == std::string::npos || dash > slash) return std::nullopt;
    ContentRange r;
    if (!ParseContentLength(bounds.substr(0, dash), r.first) || !ParseContentLength(bounds.substr(dash + 1, slash - dash - 1), r.last) ||
        !ParseContentLength(bounds.substr(slash + 1), r.total))
        return std::nullopt;
    // `last` is inclusive, so it must stay below the total.
    if (r.first > r.last || r.last >= r.total) return std::nullopt;
    return r;
}

// Reads the hex digits and ignores what comes after them, such as a chunk extension: "1A;x=1"
// gives 26.
bool ParseChunkSize(const std::string& line, uint64_t& size) {
    Scanner sc(line);
    sc.SkipBlanks();
    size_t i = sc.pos();
    const std::string& s = sc.text();
    if (i < s.size() && s[i] == '+') ++i;
    // "%x" takes a 0x prefix; "0x" without hex digits after it reads as the 0.
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && HexValue(s[i + 2]) >= 0)
        i += 2;
    if (i >= s.size() || HexValue(s[i]) < 0) return false;
    uint64_t v = 0;
    for (; i < s.size() && HexValue(s[i]) >= 0; ++i) {
        // The top four bits must be free before the shift, or the size would lose its leading
        // digit.
        if (v > (std::numeric_limits<uint64_t>::max() >> 4)) return false;
        v = (v << 4) | static_cast<uint64_t>(HexValue(s[i]));
    }
    size = v;
    return true;
}

std::string RedirectTarget(const std::string& jobUrl, const std::string& location) {
    return ResolveUrlReference(jobUrl, location);
}

// Expects the whole line, field name included. The name, weekday and zone are not checked and the
// time is taken as UTC: "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT" gives 1445412480.
bool ParseLastModified(const std::string& line, time_t& out) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Scanner sc(line);
    std::string header, weekday, monthName;
    int day, year, hour, minute, second;
    if (!sc.Word(header) || !sc.Word(weekday) || !sc.Int(day) || !sc.Word(monthName) || !sc.Int(year) ||
        !sc.Int(hour) || !sc.Literal(':') || !sc.Int(minute) || !sc.Literal(':') || !sc.Int(second))
        return false;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (strcasecmp(monthName.c_str(), kMonths[m]) == 0) month = m + 1;
    // The month and year tests stand before DaysInMonth, which would index outside its table for
    // month 0. Second 60 admits a leap second and counts as the first second of the next minute.
    if (month == 0 || year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return false;
    const int64_t t = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // A round trip through time_t refuses dates that a 32-bit one cannot hold.
    if (static_cast<int64_t>(static_cast<time_t>(t)) != t) return false;
    out = static_cast<time_t>(t);
    return true;
}

}  // namespace qb
