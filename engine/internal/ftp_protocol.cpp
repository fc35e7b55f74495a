#include "engine/internal/ftp_protocol.h"

#include <cctype>
#include <limits>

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
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool FtpReplyReader::Feed(const std::string& line) {
    if (done_) return true;
    if (!started_) {
        started_ = true;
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
            if (++digits > 3) return std::nullopt;
            n = n * 10 + (line[pos] - '0');
        }
        if (n > 255) return std::nullopt;
        v[i] = n;
    }
    FtpPassiveAddress a;
    for (int i = 0; i < 4; ++i) a.h[i] = static_cast<uint8_t>(v[i]);
    a.port = static_cast<uint16_t>(v[4] * 256 + v[5]);
    return a;
}

std::optional<int64_t> ParseSizeReply(const std::string& line) {
    const int code = FtpReplyCode(line);
    if (code / 100 != 2) return std::nullopt;
    return DecimalAt(line, 3);
}

std::optional<int64_t> ParseListingSize(const std::string& line) {
    const size_t n = LengthWithoutLineEnd(line);
    if (n < 32) return std::nullopt;
    return DecimalAt(line.substr(0, n), 32);
}

bool FtpArgumentIsSafe(const std::string& arg) {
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

std::optional<std::string> FtpPortCommand(const std::string& commaAddress, uint16_t port) {
    if (!FtpArgumentIsSafe(commaAddress)) return std::nullopt;
    return "PORT " + commaAddress + "," + std::to_string(port / 256) + "," + std::to_string(port % 256) + "\r\n";
}

}  // namespace qb
