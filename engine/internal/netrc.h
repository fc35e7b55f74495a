#pragma once
#include "engine/internal/engine_only.h"
#include <optional>
#include <string>
#include <vector>

namespace qb {

// One entry of a netrc file: a machine (or the default entry) with its login and password.
struct NetrcEntry {
    std::string machine;  // empty for "default"
    bool isDefault = false;
    std::string login, password;
};

// The entries of a netrc text: the tokens machine, default, login, password and account
// (skipped), separated by blanks or line ends; a token in double quotes may hold blanks and the
// escapes \" \\ \n \r \t; "macdef NAME" and its lines up to an empty line are skipped, as is a
// '#' comment to the end of its line.
std::vector<NetrcEntry> ParseNetrc(const std::string& text);

struct NetrcLogin {
    std::string login, password;
};
// The login for a host: the first machine entry of that name (letter case ignored), else the
// default entry; nullopt when neither exists.
std::optional<NetrcLogin> FindNetrcLogin(const std::vector<NetrcEntry>& entries, const std::string& host);

// The user's ~/.netrc, read anew on each call; nullopt when it is missing or unreadable. A file
// that its group or others may read is ignored, with one warning per process on stderr.
std::optional<std::vector<NetrcEntry>> ReadUserNetrc();

}  // namespace qb
