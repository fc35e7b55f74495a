#pragma once
#include "engine/internal/engine_only.h"
// FTP reply and listing parsers and the command texts the worker sends. No I/O: each function is
// fed a line (or the pieces of a command) and says what it found.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qb {

// Reads one reply, single- or multi-line, a line at a time. The code is the first line's first
// three characters; a first line with a hyphen after them opens a multi-line reply, which ends at
// the first line that begins with the same three characters and a character other than a hyphen.
class FtpReplyReader {
public:
    // Takes the next line (its line end may be present); true once the reply is complete.
    bool Feed(const std::string& line);
    bool done() const { return done_; }
    // The reply's code as a number; 0 when its first three characters are not digits (no code
    // any exchange expects).
    int code() const { return code_; }

private:
    std::string prefix_;
    int code_ = 0;
    bool started_ = false;
    bool done_ = false;
};

// The code of a single-line reply (see FtpReplyReader).
int FtpReplyCode(const std::string& line);

// The line without its CR LF, for status texts.
std::string FtpTrimLineEnd(std::string line);

struct FtpPassiveAddress {
    uint8_t h[4] = {0, 0, 0, 0};
    uint16_t port = 0;
    std::string dotted() const;
};

// The 227 reply's "(h1,h2,h3,h4,p1,p2)" from its first '(' on. nullopt when there is no '(' or
// the six numbers are not there, each 0..255.
std::optional<FtpPassiveAddress> ParsePasvReply(const std::string& line);
// True when the reply line holds a '(' at all (a 227 without one is reported on its own).
bool PasvReplyHasParenthesis(const std::string& line);

// A 2xx SIZE reply: the decimal number after the three-digit code. nullopt for any other reply
// or when no number follows.
std::optional<int64_t> ParseSizeReply(const std::string& line);

// The 229 reply's port, from "(|||port|)" after its first '(' (any delimiter the reply chooses
// in place of '|'). nullopt when it is not there or the port is 0 or above 65535.
std::optional<uint16_t> ParseEpsvReply(const std::string& line);

// The size of a regular file from the facts line of an MLST reply (" size=N;type=file; /path",
// fact names in any case). nullopt without a size fact, or when a type fact names anything but a
// file (a directory's size is no file's).
std::optional<int64_t> ParseMlstSize(const std::string& factsLine);

// A listing line's size, read by its fields: a Unix long listing of a regular file ("-rw-r--r--
// 1 owner group SIZE Mon DD HH:MM|YYYY name", with or without the group) or a DOS-style line
// ("MM-DD-YY HH:MM[AM|PM] SIZE name"). nullopt for any other line: a directory, a link (its size
// is the link's), a summary line, another format.
std::optional<int64_t> ParseListingSize(const std::string& line);

// An MDTM reply (RFC 3659: "213 YYYYMMDDHHMMSS" with optional fractions of a second, in UTC) as
// the Last-Modified line an HTTP server would send for the same time, "Last-Modified: Mon, 15
// Jun 1998 12:34:56 GMT\r\n", so that the file's time is kept and compared as for HTTP. nullopt
// for any other reply or a time that is no calendar's.
std::optional<std::string> MdtmReplyAsLastModified(const std::string& line);

// A URL's path as FTP walks it (RFC 1738 section 3.2.2): a change into each folder in turn,
// starting from the login's own, then the file by its bare name; each segment percent-decoded.
// A path that begins with %2F thus begins with the folder "/"; a %2F within a later segment
// stays a part of its name. Empty folder segments are skipped.
struct FtpUrlPath {
    std::vector<std::string> folders;
    std::string name;  // empty when the URL names a folder
};
// nullopt when a decoded segment holds a CR, LF or NUL, which no command can carry.
std::optional<FtpUrlPath> SplitFtpUrlPath(const std::string& path);

// Command texts, each ending in CR LF. Arguments that come from outside (user names, passwords,
// paths) must not carry a line break or a NUL into the command stream, where it would end the
// command early and start another: such a command is refused (nullopt).
bool FtpArgumentIsSafe(const std::string& arg);
std::optional<std::string> FtpCommand(const char* verb, const std::string& arg);  // "VERB arg\r\n"
std::string FtpCommand(const char* verb);                                        // "VERB\r\n"
// "USER user\r\n"; through the FTP proxy "USER user@host\r\n" for port 21, else
// "USER user@host:port\r\n".
std::optional<std::string> FtpUserCommand(const std::string& user, const std::string& host, uint16_t port,
                                          bool viaFtpProxy);
// "REST n\r\n".
std::string FtpRestCommand(int64_t offset);
// "PORT a,b,c,d,p1,p2\r\n" from the local address as "a,b,c,d" and the port.
std::optional<std::string> FtpPortCommand(const std::string& commaAddress, uint16_t port);
// "EPRT |1|a.b.c.d|port|\r\n" or "EPRT |2|ipv6|port|\r\n" (RFC 2428) from an address as text.
std::optional<std::string> FtpEprtCommand(bool ipv6, const std::string& address, uint16_t port);

}  // namespace qb
