/*
 * Turns FTP reply and listing lines into numbers, addresses and times, and builds the command
 * lines that go the other way. Only FtpReplyReader keeps state between calls: it is fed line by
 * line until it reports the reply complete, and the other functions work from their arguments
 * alone. Numbers that may need 64 bits go through DecimalAt, so sizes from SIZE, MLST and listings
 * share one overflow rule. A parser that can't find what it wants returns nullopt instead of a
 * guess, which lets the caller try its next source. Command builders that take text check it for
 * characters that would break the line.
 */
#include "engine/internal/ftp_protocol.h"

#include <cctype>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/job_url.h"

namespace qb {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Blanks, then at least one decimal digit, read as a non-negative 64-bit number. Stops at the
// first non-digit; a number too large for 64 bits is refused rather than wrapped.
std::optional<int64_t> DecimalAt(const std::string& s, size_t pos) {
    while (pos < s.size() && IsBlank(s[pos])) ++pos;
    if (pos >= s.size() || !IsDigit(s[pos])) return std::nullopt;
    int64_t v = 0;
    for (; pos < s.size() && IsDigit(s[pos]); ++pos) {
        const int d = s[pos] - '0';
        // Tested before the multiplication, because signed overflow is undefined. With v at
        // 922337203685477580, a next digit of 7 gives a bound equal to v and is taken (the largest
        // int64_t); an 8 lowers the bound by one and is refused.
        if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

size_t LengthWithoutLineEnd(const std::string& line) {
    size_t n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
    return n;
}

}  // namespace

int FtpReplyCode(const std::string& line) {
    // The length test comes first, so a short or empty line is never indexed past its end. It
    // gives 0, which matches no code a caller compares with.
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool FtpReplyReader::Feed(const std::string& line) {
    // Once complete, the reader ignores further lines and keeps its code; a new reply needs a new
    // reader.
    if (done_) return true;
    if (!started_) {
        started_ = true;
        // The first line also goes through the end test below and matches its own prefix, so "220
        // Ready" completes at once while "220-Welcome" waits for a later "220 " line. An empty
        // first line completes too, with code 0, so the caller doesn't wait for more.
        prefix_ = line.substr(0, 3);
        code_ = FtpReplyCode(line);
    }
    // The last line: the first line's three characters, then anything but a hyphen.
    done_ = line.compare(0, 3, prefix_) == 0 && (line.size() <= 3 || line[3] != '-');
    return done_;
}

std::string FtpTrimLineEnd(std::string line) {
    line.resize(LengthWithoutLineEnd(line));
    return line;
}

std::string FtpPassiveAddress::dotted() const {
    return std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." + std::to_string(h[3]);
}

bool PasvReplyHasParenthesis(const std::string& line) { return line.find('(') != std::string::npos; }

std::optional<FtpPassiveAddress> ParsePasvReply(const std::string& line) {
    size_t pos = line.find('(');
    if (pos == std::string::npos) return std::nullopt;
    ++pos;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            while (pos < line.size() && IsBlank(line[pos])) ++pos;
            if (pos >= line.size() || line[pos] != ',') return std::nullopt;
            ++pos;
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size() || !IsDigit(line[pos])) return std::nullopt;
        int n = 0;
        for (int digits = 0; pos < line.size() && IsDigit(line[pos]); ++pos) {
            // Stopping at three digits keeps n at 999 or less, so it can't overflow before the
            // range test below.
            if (++digits > 3) return std::nullopt;
            n = n * 10 + (line[pos] - '0');
        }
        if (n > 255) return std::nullopt;
        v[i] = n;
    }
    FtpPassiveAddress a;
    for (int i = 0; i < 4; ++i) a.h[i] = static_cast<uint8_t>(v[i]);
    // The port comes high byte first: "(10,0,0,5,195,80)" gives 195 * 256 + 80 = 50000. With both
    // bytes at most 255 the result is at most 65535 and fits.
    a.port = static_cast<uint16_t>(v[4] * 256 + v[5]);
    return a;
}

std::optional<int64_t> ParseSizeReply(const std::string& line) {
    const int code = FtpReplyCode(line);
    if (code / 100 != 2) return std::nullopt;
    // Starts right after the code, and DecimalAt skips the blank: "213 1024" gives 1024. Text
    // after the digits is ignored.
    return DecimalAt(line, 3);
}

std::optional<uint16_t> ParseEpsvReply(const std::string& line) {
    const size_t open = line.find('(');
    if (open == std::string::npos || open + 1 >= line.size()) return std::nullopt;
    const char d = line[open + 1];
    // RFC 2428: a delimiter in the printable range, other than a digit.
    if (d < 33 || d > 126 || IsDigit(d)) return std::nullopt;
    // The same delimiter must stand three times in a row, since the protocol and address fields
    // between them are empty in this reply. The loop leaves pos on the first character of the
    // port.
    size_t pos = open + 1;
    for (int i = 0; i < 3; ++i, ++pos)
        if (pos >= line.size() || line[pos] != d) return std::nullopt;
    // DecimalAt has its own copy of pos, so the digits are stepped over again below. That step
    // skips no blanks, so a blank before the port, which DecimalAt would allow, fails the
    // delimiter test.
    const std::optional<int64_t> port = DecimalAt(line, pos);
    while (pos < line.size() && IsDigit(line[pos])) ++pos;
    if (!port || *port == 0 || *port > 65535 || pos >= line.size() || line[pos] != d) return std::nullopt;
    if (pos + 1 >= line.size() || line[pos + 1] != ')') return std::nullopt;
    return static_cast<uint16_t>(*port);
}

std::optional<int64_t> ParseMlstSize(const std::string& factsLine) {
    const std::string line = FtpTrimLineEnd(factsLine);
    // The facts, each "name=value;", end at the first blank; the path follows.
    size_t pos = 0;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const size_t end = line.find(' ', pos);
    const std::string facts = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    std::optional<int64_t> size;
    bool notAFile = false;
    for (size_t start = 0; start < facts.size();) {
        size_t semi = facts.find(';', start);
        if (semi == std::string::npos) semi = facts.size();
        const std::string fact = facts.substr(start, semi - start);
        // After the last fact this may point past the end of facts, which ends the loop; a missing
        // final semicolon is therefore accepted.
        start = semi + 1;
        const size_t eq = fact.find('=');
        if (eq == std::string::npos) continue;
        std::string name = fact.substr(0, eq);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = fact.substr(eq + 1);
        if (name == "size") {
            size = DecimalAt(value, 0);
            // DecimalAt stops at the first non-digit and would read "12x" as 12, so a value with
            // anything but digits is dropped whole.
            if (size && value.find_first_not_of("0123456789") != std::string::npos) size.reset();
        } else if (name == "type") {
            for (auto& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            notAFile = value != "file";
        }
    }
    // Decided after the loop because facts come in any order: a size may be read before the type
    // that rules it out.
    if (notAFile) return std::nullopt;
    return size;
}

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    const size_t n = LengthWithoutLineEnd(line);
    for (size_t pos = 0; pos < n;) {
        while (pos < n && IsBlank(line[pos])) ++pos;
        const size_t start = pos;
        while (pos < n && !IsBlank(line[pos])) ++pos;
        // Blanks at the end of the line leave pos equal to start; without this test they would add
        // an empty field.
        if (pos > start) fields.push_back(line.substr(start, pos - start));
    }
    return fields;
}

bool AllDigits(const std::string& s) {
    // An empty string doesn't count as digits, which callers rely on before converting or
    // indexing.
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

bool IsMonth(const std::string& s) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return false;
    std::string lower = s;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* m : kMonths)
        if (lower == m) return true;
    return false;
}

bool IsDayOfMonth(const std::string& s) {
    if (!AllDigits(s) || s.size() > 2) return false;
    // At most two digits reach this point, so std::stoi can neither throw nor overflow.
    const int d = std::stoi(s);
    return d >= 1 && d <= 31;
}

// "HH:MM" (the last six months) or a year.
bool IsTimeOrYear(const std::string& s) {
    if (AllDigits(s)) return s.size() == 4;
    const size_t colon = s.find(':');
    return colon != std::string::npos && colon >= 1 && colon <= 2 && AllDigits(s.substr(0, colon)) &&
           s.size() - colon - 1 == 2 && AllDigits(s.substr(colon + 1));
}

// "MM-DD-YY" or "MM-DD-YYYY".
bool IsDosDate(const std::string& s) {
    // The length is tested first: it guarantees that positions 2 and 5 exist and leaves two or
    // four digits for the year.
    return (s.size() == 8 || s.size() == 10) && AllDigits(s.substr(0, 2)) && s[2] == '-' &&
           AllDigits(s.substr(3, 2)) && s[5] == '-' && AllDigits(s.substr(6));
}

// "HH:MM", "HH:MMAM" or "HH:MMPM".
bool IsDosTime(std::string s) {
    if (s.size() > 2) {
        const std::string tail = s.substr(s.size() - 2);
        if (tail == "AM" || tail == "PM" || tail == "am" || tail == "pm") s.resize(s.size() - 2);
    }
    // IsTimeOrYear also accepts a four-digit year, which is no time of day, so plain digits are
    // ruled out here.
    return IsTimeOrYear(s) && !AllDigits(s);
}

}  // namespace

std::optional<int64_t> ParseListingSize(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() >= 4 && IsDosDate(f[0]) && IsDosTime(f[1])) {
        if (!AllDigits(f[2])) return std::nullopt;  // "<DIR>"
        return DecimalAt(f[2], 0);
    }
    // Unix: the type and permissions first; a regular file's begin with '-'.
    if (f.size() < 6 || f[0].size() < 10 || f[0][0] != '-') return std::nullopt;
    // The size is the field before the date (month, day, time or year), wherever the owner and
    // group fields leave it: some servers give no group, some no link count.
    for (size_t m = 2; m + 3 < f.size(); ++m) {
        // In "-rw-r--r-- 1 user staff 5120 Mar 4 12:30 a.txt" the month is field 5, so field 4
        // gives 5120. Without a group the month is field 4 and the size field 3. All four tests
        // must hold, so an owner called "mar" isn't taken for the date, and the loop bound demands
        // a name after it.
        if (IsMonth(f[m]) && IsDayOfMonth(f[m + 1]) && IsTimeOrYear(f[m + 2]) && AllDigits(f[m - 1]))
            return DecimalAt(f[m - 1], 0);
    }
    return std::nullopt;
}

namespace {

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

std::optional<std::string> MdtmReplyAsLastModified(const std::string& line) {
    if (FtpReplyCode(line) != 213 || line.size() < 4 || line[3] != ' ') return std::nullopt;
    const std::string text = FtpTrimLineEnd(line);
    size_t pos = 4;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && IsDigit(text[end])) ++end;
    // Exactly 14 digits are required, which keeps each substr and std::stoi below within range.
    if (end - pos != 14) return std::nullopt;
    // Fractions of a second may follow; nothing else may.
    size_t rest = end;
    if (rest < text.size() && text[rest] == '.') {
        ++rest;
        if (rest >= text.size() || !IsDigit(text[rest])) return std::nullopt;
        while (rest < text.size() && IsDigit(text[rest])) ++rest;
    }
    while (rest < text.size() && IsBlank(text[rest])) ++rest;
    if (rest != text.size()) return std::nullopt;
    auto number = [&](size_t at, size_t n) { return std::stoi(text.substr(pos + at, n)); };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    const int hour = number(8, 2), minute = number(10, 2), second = number(12, 2);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. A second of 60 is let through for leap
    // seconds.
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0) || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // The day of the week (Sakamoto's method: 0 is Sunday).
    static const int kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day falls at the year's end.
    // For 15 June 1998: 1998 + 499 - 19 + 4 + 3 + 15 = 2500, and 2500 % 7 = 1, Monday.
    const int y = month < 3 ? year - 1 : year;
    const int weekday = (y + y / 4 - y / 100 + y / 400 + kMonthOffset[month - 1] + day) % 7;
    static const char* const kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char out[128];
    std::snprintf(out, sizeof(out), "Last-Modified: %s, %02d %s %04d %02d:%02d:%02d GMT\r\n", kWeekdays[weekday], day,
                  kMonths[month - 1], year, hour, minute, second);
    return std::string(out);
}

std::optional<FtpUrlPath> SplitFtpUrlPath(const std::string& path) {
    std::vector<std::string> segments;
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    for (;;) {
        const size_t slash = path.find('/', start);
        // Split first, decoded after: a %2F becomes a slash inside its segment and never a
        // separator. "/%2Fetc/a.txt" gives the folder "/etc" and the name "a.txt".
        segments.push_back(PercentDecoded(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    FtpUrlPath out;
    // The loop adds at least one segment even for an empty path, so back() is valid. A path ending
    // in a slash leaves the name empty.
    out.name = std::move(segments.back());
    segments.pop_back();
    // Checked on the decoded text, since %0D or %0A turns into a line break only there.
    if (!FtpArgumentIsSafe(out.name)) return std::nullopt;
    for (std::string& folder : segments) {
        if (!FtpArgumentIsSafe(folder)) return std::nullopt;
        if (!folder.empty()) out.folders.push_back(std::move(folder));
    }
    return out;
}

bool FtpArgumentIsSafe(const std::string& arg) {
    // The explicit length of 3 keeps the NUL in the set; built from the literal alone, the string
    // would end before it.
    return arg.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::string FtpCommand(const char* verb) { return std::string(verb) + "\r\n"; }

std::optional<std::string> FtpCommand(const char* verb, const std::string& arg) {
    if (!FtpArgumentIsSafe(arg)) return std::nullopt;
    return std::string(verb) + " " + arg + "\r\n";
}

std::optional<std::string> FtpUserCommand(const std::string& user, const std::string& host, uint16_t port,
                                          bool viaFtpProxy) {
    if (!viaFtpProxy) return FtpCommand("USER", user);
    if (!FtpArgumentIsSafe(host)) return std::nullopt;
    std::string who = user + "@" + host;
    if (port != 21) who += ":" + std::to_string(port);
    return FtpCommand("USER", who);
}

std::string FtpRestCommand(int64_t offset) { return "REST " + std::to_string(offset) + "\r\n"; }

std::optional<std::string> FtpEprtCommand(bool ipv6, const std::string& address, uint16_t port) {
    // The bar separates EPRT's fields, so one inside the address would shift the port out of its
    // place.
    if (!FtpArgumentIsSafe(address) || address.find('|') != std::string::npos) return std::nullopt;
    return std::string("EPRT |") + (ipv6 ? "2" : "1") + "|" + address + "|" + std::to_string(port) + "|\r\n";
}

std::optional<std::string> FtpPortCommand(const std::string& commaAddress, uint16_t port) {
    if (!FtpArgumentIsSafe(commaAddress)) return std::nullopt;
    // The reverse of the sum in ParsePasvReply: port 50000 is sent as "195,80".
    return "PORT " + commaAddress + "," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n";
}

}  // namespace qb
