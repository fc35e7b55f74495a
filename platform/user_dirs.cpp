#include "platform/user_dirs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qb {
namespace {

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
    return "/";
}

std::string WithSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}

// Reads the DOWNLOAD entry of user-dirs.dirs, the file xdg-user-dir itself reads.
std::string XdgDownloadDir() {
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (cfg && *cfg) ? cfg : HomeDir() + "/.config";
    std::ifstream in(base + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOWNLOAD_DIR=";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) != 0) continue;
        std::string v = line.substr(key.size());
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = HomeDir() + v.substr(5);
        if (!v.empty() && v[0] == '/') return v;
    }
    return {};
}

}  // namespace

std::string DefaultProfileDir() {
    if (const char* p = std::getenv("QUILLABY_PROFILE"); p && *p) return p;
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (cfg && *cfg && cfg[0] == '/') ? cfg : HomeDir() + "/.config";
    return base + "/Halm5/Quillaby";
}

std::string UserDownloadDir() {
    std::string d = XdgDownloadDir();
    if (d.empty()) d = HomeDir() + "/Downloads";
    return WithSlash(d);
}

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    // The walk goes from one open folder to the next. Folders that stand in the path already are
    // taken as they are, links among them too (the user's own layout); from the first folder made
    // here on, each is entered by its parent's descriptor and never through a link, so nothing put
    // in its place meanwhile can lead the rest of the path elsewhere.
    int fd = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool made = false;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") continue;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0);
        int next = ::openat(fd, name.c_str(), flags);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(fd, name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return false;
            }
            made = true;
            next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        }
        const int error = errno;
        ::close(fd);
        if (next < 0) {
            errno = error;
            return false;
        }
        fd = next;
    }
    ::close(fd);
    return true;
}

}  // namespace qb
