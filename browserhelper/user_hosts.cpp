/*
 * Writes and removes the native-messaging host manifests through which a user's browsers find and
 * start a given program. Install and removal walk the same folder list and append the same file
 * name, so under an unchanged environment removal looks exactly where install wrote. Install fills
 * the browser's template with the escaped program path and renames the finished file into place. A
 * failure in one folder goes into the report and the loop carries on, so a false result may still
 * leave other folders changed.
 */
#include "browserhelper/user_hosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "browserhelper/extension_ids.h"
#include "pelloch_host_manifests.h"
#include "platform/user_dirs.h"
#include "resources/string_table.h"

namespace qb::pelloch {
namespace {

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileName() { return std::string(kNativeHostName) + ".json"; }

// Written to a new file beside the target and renamed over it: a reader never sees half a
// manifest, and a link at the target is replaced, not followed. "" or the system's reason.
std::string WriteReplacing(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    // O_EXCL makes this fail when the temporary name already exists, so a leftover file or link of
    // that name is reported and never written through.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::strerror(errno);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it. The reason is taken
            // before close and unlink, which may change errno.
            const std::string why = std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            ::unlink(temp.c_str());
            return why;
        }
        done += static_cast<size_t>(n);
    }
    // The umask may have cleared bits of the mode given to open, so fchmod sets 0644 again.
    // Closing before the rename lets a late write error keep the old manifest in place.
    if (::fchmod(fd, 0644) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        return why;
    }
    return "";
}

// A JSON string's inside: the path of the program may hold any byte but NUL.
std::string JsonInside(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::vector<UserHostFolder> UserHostFolders() {
    const std::string home = HomeFolder();
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Chromium takes XDG_CONFIG_HOME only when it is absolute, as the XDG rules say.
    const std::string config = (xdg && xdg[0] == '/') ? xdg : home + "/.config";
    std::vector<UserHostFolder> folders{{config + "/chromium/NativeMessagingHosts", false}};
    if (IsFolder(config + "/google-chrome")) folders.push_back({config + "/google-chrome/NativeMessagingHosts", false});
    folders.push_back({home + "/.mozilla/native-messaging-hosts", true});
    return folders;
}

std::string HostManifest(bool firefox, const std::string& program) {
    std::string text = firefox ? kFirefoxHostTemplate : kChromiumHostTemplate;
    const std::string mark = "@program@";
    // A template without the mark is returned unchanged, and only the first mark is replaced.
    const size_t at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), JsonInside(program));
    return text;
}

bool InstallUserHosts(const std::string& program, std::vector<std::string>& report) {
    bool ok = true;
    // With HOME empty the Firefox folder would become /.mozilla/native-messaging-hosts at the file
    // system's root, so nothing is written, even when XDG_CONFIG_HOME is set.
    if (HomeFolder().empty()) {
        report.push_back(FormatString(LoadString(IDS_PELLOCH_HOST_FAILED), {"$HOME", std::strerror(ENOENT)}));
        return false;
    }
    for (const auto& f : UserHostFolders()) {
        const std::string path = f.folder + "/" + FileName();
        // Cleared so that a MakeDirs failure that sets no errno is reported as ENOTDIR, not as
        // some earlier call's error.
        errno = 0;
        std::string why = MakeDirs(f.folder, 0700) ? WriteReplacing(path, HostManifest(f.firefox, program))
                                                   : std::strerror(errno ? errno : ENOTDIR);
        if (why.empty()) {
            report.push_back(FormatString(LoadString(IDS_PELLOCH_HOST_WRITTEN), {path, program}));
        } else {
            report.push_back(FormatString(LoadString(IDS_PELLOCH_HOST_FAILED), {path, why}));
            ok = false;
        }
    }
    return ok;
}

bool RemoveUserHosts(std::vector<std::string>& report) {
    bool ok = true;
    for (const auto& f : UserHostFolders()) {
        const std::string path = f.folder + "/" + FileName();
        if (::unlink(path.c_str()) == 0) {
            report.push_back(FormatString(LoadString(IDS_PELLOCH_HOST_REMOVED), {path}));
        } else if (errno != ENOENT) {
            report.push_back(FormatString(LoadString(IDS_PELLOCH_HOST_CANT_REMOVE), {path, std::strerror(errno)}));
            ok = false;
        }
    }
    return ok;
}

}  // namespace qb::pelloch
