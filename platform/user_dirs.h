#pragma once
#include <string>

namespace qb {

// The folder that holds profile.db: --profile or QUILLABY_PROFILE when given, else
// $XDG_CONFIG_HOME/Halm5/Quillaby (~/.config/Halm5/Quillaby).
std::string DefaultProfileDir();

// The user's download folder, ending in '/': `xdg-user-dir DOWNLOAD`, else ~/Downloads/.
std::string UserDownloadDir();

// Creates a folder and its parents (mode 0700 for new ones); true when it exists afterwards.
// False (errno says why) also when a folder made here was replaced by a link before it was entered.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace qb
