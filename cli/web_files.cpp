// The web page's files for `serve`.
#include "cli/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include <nlohmann/json.hpp>

#include "resources/string_table.h"

namespace qb::cli {
namespace {

// An empty folder is turned down first, as it would otherwise test "/index.html" at the root.
bool HasIndex(const std::string& dir) {
    struct stat st{};
    return !dir.empty() && ::stat((dir + "/index.html").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Matches the end of the name, case included, so "app.json" is not taken for ".js" and "A.PNG" has
// no type. A bare suffix such as ".css" has none either. LoadWebFile refuses a name when this
// gives nullptr, so a new kind of page file needs a row here.
const char* TypeOf(const std::string& name) {
    static const struct { const char* suffix; const char* type; } kTypes[] = {
        {".html", "text/html; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".svg", "image/svg+xml"},
        {".png", "image/png"}, {".ico", "image/x-icon"}, {".json", "application/json"},
    };
    for (const auto& t : kTypes) {
        size_t n = std::strlen(t.suffix);
        if (name.size() > n && name.compare(name.size() - n, n, t.suffix) == 0) return t.type;
    }
    return nullptr;
}

}  // namespace

// The names are the keys the page looks up, so renaming one means changing the page too. The texts
// must be UTF-8: dump() throws on anything else.
std::string WebStringsJson() {
    static const struct { const char* name; uint32_t id; } kTexts[] = {
        {"title", IDS_WEB_TITLE}, {"secret", IDS_WEB_SECRET}, {"connect", IDS_WEB_CONNECT},
        {"connected", IDS_WEB_CONNECTED}, {"disconnected", IDS_WEB_DISCONNECTED},
        {"addHeading", IDS_WEB_ADD_HEADING}, {"urls", IDS_WEB_URLS}, {"folder", IDS_WEB_FOLDER},
        {"connections", IDS_WEB_CONNECTIONS}, {"add", IDS_WEB_ADD}, {"limitsHeading", IDS_WEB_LIMITS_HEADING},
        {"concurrent", IDS_WEB_CONCURRENT}, {"overall", IDS_WEB_OVERALL}, {"apply", IDS_WEB_APPLY},
        {"jobsHeading", IDS_WEB_JOBS_HEADING}, {"pause", IDS_WEB_PAUSE}, {"resume", IDS_WEB_RESUME},
        {"remove", IDS_WEB_REMOVE}, {"purge", IDS_WEB_PURGE}, {"noJobs", IDS_WEB_NO_JOBS},
        {"speed", IDS_WEB_SPEED}, {"timeLeft", IDS_WEB_TIME_LEFT},
        {"status_active", IDS_WEB_STATUS_ACTIVE}, {"status_waiting", IDS_WEB_STATUS_WAITING},
        {"status_paused", IDS_WEB_STATUS_PAUSED}, {"status_complete", IDS_WEB_STATUS_COMPLETE},
        {"status_error", IDS_WEB_STATUS_ERROR}, {"status_removed", IDS_WEB_STATUS_REMOVED},
    };
    nlohmann::json o = nlohmann::json::object();
    for (const auto& t : kTexts) o[t.name] = LoadString(t.id);
    return o.dump();
}

std::string FindWebDir() {
    char exe[PATH_MAX];
    // One byte is held back because readlink does not end the path with a zero.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = '\0';
        std::string bin(exe);
        bin = bin.substr(0, bin.rfind('/'));
        // Cuts a second path component: "/opt/q/bin/prog" gives "/opt/q/bin", then
        // "/opt/q/share/quillaby/web".
        std::string installed = bin.substr(0, bin.rfind('/')) + "/share/quillaby/web";
        if (HasIndex(installed)) return installed;
    }
#ifdef QUILLABY_WEB_SOURCE_DIR
    if (HasIndex(QUILLABY_WEB_SOURCE_DIR)) return QUILLABY_WEB_SOURCE_DIR;
#endif
    return {};
}

std::optional<WebFile> LoadWebFile(const std::string& dir, const std::string& target) {
    if (dir.empty() || target.empty() || target[0] != '/') return std::nullopt;
    // Drops the slash and any query: for "/app.js?v=2" the '?' is at 7, so 6 characters from 1
    // give "app.js". "/?x" leaves nothing and so becomes the index.
    std::string name = target.substr(1, target.find('?') == std::string::npos ? std::string::npos : target.find('?') - 1);
    if (name.empty()) name = "index.html";
    // One plain name: no folder, no hidden file, nothing a path could be made of.
    if (name[0] == '.' || name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") != std::string::npos)
        return std::nullopt;
    const char* type = TypeOf(name);
    if (!type) return std::nullopt;
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, which could lead out
    // of the folder.
    int fd = ::open((dir + "/" + name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    // Checks the descriptor already open, so the file tested is the one read; a directory named
    // like a page is refused here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    WebFile f;
    f.contentType = type;
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is tried again rather than taken for the end.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        f.body.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    return f;
}

}  // namespace qb::cli
