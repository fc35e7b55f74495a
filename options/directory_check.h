#pragma once
#include <string>

namespace qb {

class Prompt;

// One name of a folder path as Linux takes it: not empty, not "." or "..", free of "/" and NUL,
// and at most NAME_MAX bytes.
bool IsValidNameComponent(const std::string& name);

// Checks (and with `create` makes) a folder path: 0 valid (and present in create mode), 1 invalid,
// 2 cannot be created. A folder is an absolute path: "/" and then names joined by single "/".
int MakeDirectoryPath(const std::string& path, bool create);

// 0 when the folder exists or was created at the user's wish; -1 when the user declined to
// create it; otherwise the MakeDirectoryPath result after telling the user why.
int CheckDirectory(const std::string& path, Prompt& prompt);

}  // namespace qb
