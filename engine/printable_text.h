#pragma once
#include <string>
#include <string_view>

namespace qb {

// Text a server chose (status lines, FTP replies, redirect targets), made safe to show: every
// control character (C0, DEL, C1) and every byte that is not part of valid UTF-8 becomes U+FFFD,
// so a reply cannot ring the terminal, move its cursor or restyle it. Valid UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace qb
