#pragma once
#include <string>
#include <string_view>

namespace qb {

// Text a server chose (status lines, FTP replies, redirect targets), made safe to show: every
// control character (C0, DEL, C1) and every byte that is not part of valid UTF-8 becomes U+FFFD,
// so a reply cannot ring the terminal, move its cursor or restyle it. Valid UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

// Text of any source (a job's file name, URL, comment) shown on a terminal with its controls
// written out, so that the reader sees what is there: "\n", "\r", "\t", and "\xHH" for every
// other control byte (C0, DEL, each byte of a C1 control) and for a byte that is not valid UTF-8.
// Valid UTF-8 and backslashes stay as they are.
std::string EscapedText(std::string_view text);

}  // namespace qb
