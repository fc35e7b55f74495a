/*
 * Checks who besides the user can get into a profile folder. JudgeProfileFolder picks a rule from
 * mode and owner alone; SecureProfileFolder reads both and applies it.
 */
#include "engine/profile_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "resources/string_table.h"

namespace qb {

// In the user's own folder any group or other bit counts, so 0755 is tightened. In another owner's
// only write bits matter: 0755 is kept, 0775 refused.
ProfileFolderRule JudgeProfileFolder(mode_t mode, uid_t owner, uid_t user) {
    if (owner == user) return (mode & 077) != 0 ? ProfileFolderRule::Tighten : ProfileFolderRule::Keep;
    return (mode & 022) != 0 ? ProfileFolderRule::Refuse : ProfileFolderRule::Keep;
}

bool SecureProfileFolder(const std::string& dir, std::string& notice, std::string& error) {
    // A link to a folder is judged by the folder it reaches, as the store is opened through it.
    struct stat st{};
    if (::stat(dir.c_str(), &st) != 0) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    switch (JudgeProfileFolder(st.st_mode, st.st_uid, ::geteuid())) {
    case ProfileFolderRule::Keep: return true;
    case ProfileFolderRule::Tighten:
        if (::chmod(dir.c_str(), 0700) != 0) {
            error = dir + ": " + std::strerror(errno);
            return false;
        }
        // Tightening still succeeds; the notice only reports the change.
        notice = FormatString(LoadString(IDS_PROFILE_FOLDER_TIGHTENED), {dir});
        return true;
    case ProfileFolderRule::Refuse:
        error = FormatString(LoadString(IDS_PROFILE_FOLDER_OPEN), {dir});
        return false;
    }
    return true;
}

}  // namespace qb
