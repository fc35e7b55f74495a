#include "platform/user_dirs.h"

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
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) MakeDirs(path.substr(0, slash), mode);
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return false;
}

}  // namespace qb
