#pragma once
#include <string>

namespace qb {

class Prompt;

// One name of a folder path: not empty, not beginning or ending with a blank, a tab or ".", and
// free of the characters " * / : < > ? \ |, which other systems and file managers cannot hold.
bool IsValidNameComponent(const std::string& name);

// Checks (and with `create` makes) a folder path: 0 valid (and present in create mode), 1 invalid,
// 2 cannot be created. A folder is an absolute path: "/" and then names joined by single "/".
int MakeDirectoryPath(const std::string& path, bool create);

// 0 when the folder exists or was created at the user's wish; -1 when the user declined to
// create it; otherwise the MakeDirectoryPath result after telling the user why.
int CheckDirectory(const std::string& path, Prompt& prompt);

}  // namespace qb
