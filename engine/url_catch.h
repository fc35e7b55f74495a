#pragma once
#include <string>
#include <string_view>

namespace qb {

// The rules by which a text from the clipboard, a drop or a browser hand-over may become a job.
// Pure functions: no store, no job list.

// The suffix test: the list holds suffixes separated by single blanks ("ZIP EXE GZ"); the text
// matches when it ends with "." and one of them, compared without regard to ASCII case. Each
// candidate is "." plus the characters up to the next blank, so two blanks in a row or a blank
// at the end make the candidate "." alone (any text ending with a full stop), and an empty list
// matches only texts ending with a full stop. A candidate of 20 characters or more including
// its "." ends the test with no match; the candidates before it have already been tried.
bool SuffixMatches(std::string_view text, std::string_view list);

// The prefix test of the clipboard and the drop window: the first 3 characters are "ftp" or the
// first 4 "http", without regard to case. "FTP.example.org/x" and "https://..." pass as well.
bool HasCatchablePrefix(std::string_view text);

// The longest URL or comment taken from a hand-over; what the Add new job dialog's box takes.
inline constexpr size_t kHandedOverMaxLength = 2048;

// A string that arrived from outside (the instance channel, the browser's native messaging, a
// drop) made fit to be handled like a typed one: false when it holds a CR, LF or NUL, or is
// longer than kHandedOverMaxLength bytes.
bool IsAcceptableHandedOver(std::string_view text);

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string CutAtCharBoundary(std::string_view text, size_t maxBytes);

}  // namespace qb
