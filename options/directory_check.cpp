#include "options/directory_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "engine/prompt.h"
#include "gui/ui_common.h"

namespace qb {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsValidNameComponent(const std::string& name) {
    // What Linux itself refuses, nothing more: names beginning with "." and names holding
    // ": * ? \" < > | \\" are ordinary folders here.
    if (name.empty() || name == "." || name == ".." || name.size() > NAME_MAX) return false;
    return name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

int MakeDirectoryPath(const std::string& path, bool create) {
    if (path.empty() || path.size() >= PATH_MAX) return 1;
    if (path[0] != '/') return 1;
    if (path == "/") return (!create || IsDirectory(path)) ? 0 : 2;
    // Every name is checked before anything is made, so an invalid path leaves no folders behind.
    std::vector<std::string> names;
    size_t start = 1;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!IsValidNameComponent(name)) return 1;  // also "//", a trailing "/" and "//host"
        names.push_back(name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (!create) return 0;
    std::string sofar;
    for (const auto& name : names) {
        sofar += "/" + name;
        if (::mkdir(sofar.c_str(), 0777) != 0 && errno != EEXIST) return 2;
        if (!IsDirectory(sofar)) return 2;
    }
    return 0;
}

int CheckDirectory(const std::string& path, Prompt& prompt) {
    int r = MakeDirectoryPath(path, false);
    if (r == 0) {
        if (Exists(path)) {
            if (IsDirectory(path)) return 0;
            r = 1;  // a file of that name cannot become a folder
        } else {
            if (!prompt.AskYesNo(FormatString(LoadString(IDS_DIR_CREATE), {path}), LoadString(IDS_APP_NAME))) return -1;
            r = MakeDirectoryPath(path, true);
            if (r == 0) return 0;
        }
    }
    prompt.ShowMessage(FormatString(LoadString(r == 1 ? IDS_DIR_INVALID : IDS_DIR_CANT_CREATE), {path}),
                       LoadString(IDS_APP_NAME), PromptKind::Warning);
    return r;
}

}  // namespace qb
