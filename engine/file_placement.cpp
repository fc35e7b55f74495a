#include "engine/file_placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/line_list.h"
#include "engine/url_file_name.h"
#include "resources/string_table.h"

namespace qb {
namespace {

// A text without any of these is no URL yet (one still being typed): it proposes no file.
bool HoldsUrlSeparator(const std::string& url) { return url.find_first_of("=?/\\:") != std::string::npos; }

// ASCII letters only: strcasecmp would follow the process locale.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsSymlink(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The file a job would write: its open follows symbolic links, so stat does too.
std::optional<std::pair<uint64_t, uint64_t>> FileIdentity(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
}

// Picks and reserves the first free name stem_N.tail; false when all 9999 are taken.
bool RenameToFreeName(std::string& path, const JobLocalFiles& jobFiles) {
    // The suffix is looked for in the file's own name, so a dotted folder is never split.
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    const std::string stem = path.substr(0, dot);
    const std::string tail = path.substr(dot);
    for (int i = 1; i <= 9999; ++i) {
        std::string candidate = stem + "_" + std::to_string(i) + tail;
        if (Exists(candidate) || jobFiles.Holds(candidate)) continue;
        // Reserve the name at once so no other job creation, here or in another process, takes it.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) ::close(fd);
        path = candidate;
        return true;
    }
    return false;
}

}  // namespace

std::string UrlSuffix(const std::string& url) { return FileNameSuffix(UrlFileName(url)); }

std::optional<std::string> LookupSuffixFolder(const std::string& suffix, const std::string& surfix, const std::string& folder) {
    auto suffixes = SplitLineList(surfix);
    auto folders = SplitLineList(folder);
    for (size_t i = 0; i < suffixes.size() && i < folders.size(); ++i)
        if (EqualsIgnoringAsciiCase(suffixes[i], suffix)) return folders[i];
    return std::nullopt;
}

std::optional<std::string> ProposeLocalPath(const std::string& url, const std::string& defaultFolder,
                                            const std::string& surfix, const std::string& folder,
                                            const std::optional<std::string>& folderOverride) {
    if (!HoldsUrlSeparator(url)) return std::nullopt;
    const std::string name = UrlFileName(url);
    const std::string suffix = FileNameSuffix(name);
    std::string dir;
    if (folderOverride) {
        dir = *folderOverride;
    } else {
        dir = defaultFolder;
        if (!suffix.empty())
            if (auto f = LookupSuffixFolder(suffix, surfix, folder)) dir = *f;
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + name;
}

bool NameCameFromUrl(const std::string& local, const std::string& url) {
    const auto proposed = ProposeLocalPath(url, "/", "", "");
    if (!proposed) return false;
    auto baseName = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    const std::string want = baseName(*proposed), have = baseName(local);
    if (have == want) return true;
    const size_t dot = want.rfind('.');
    const std::string stem = want.substr(0, dot), tail = dot == std::string::npos ? "" : want.substr(dot);
    if (have.size() <= stem.size() + tail.size() + 1 || have.compare(0, stem.size() + 1, stem + "_") != 0 ||
        have.compare(have.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string number = have.substr(stem.size() + 1, have.size() - stem.size() - 1 - tail.size());
    return number.find_first_not_of("0123456789") == std::string::npos;
}

std::string NormalizeLocalPath(const std::string& path) {
    std::string out;
    if (!path.empty() && path[0] == '/') out = "/";
    size_t i = 0;
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(i, end - i);
        if (!part.empty() && part != ".") {
            if (!out.empty() && out.back() != '/') out += '/';
            out += part;
        }
        i = end + 1;
    }
    return out;
}

void JobLocalFiles::Add(const std::string& path) {
    std::string normal = NormalizeLocalPath(path);
    if (normal.empty()) return;
    paths_.insert(std::move(normal));
    if (auto id = FileIdentity(path)) files_.insert(*id);
}

bool JobLocalFiles::Holds(const std::string& path) const {
    std::string normal = NormalizeLocalPath(path);
    if (normal.empty()) return false;
    if (paths_.count(normal)) return true;
    if (files_.empty()) return false;
    auto id = FileIdentity(path);
    return id && files_.count(*id);
}

bool CheckLocalFile(std::string& path, uint32_t sameFile, const JobLocalFiles& jobFiles, Prompt& prompt,
                    std::mutex& viewLock) {
    std::lock_guard<std::mutex> lock(viewLock);
    // Overwriting or sharing another job's file would leave both jobs finished over a file that
    // holds neither download; a new name is the only answer that keeps both.
    if (jobFiles.Holds(path)) return RenameToFreeName(path, jobFiles);
    if (!Exists(path)) return true;
    // A job never writes through a symbolic link, so one at the path is passed by like another
    // job's file, whatever it points to.
    if (IsSymlink(path)) return RenameToFreeName(path, jobFiles);
    switch (sameFile) {
    case 0:
        if (!prompt.AskYesNo(LoadString(IDS_FILE_EXISTS_OVERWRITE), LoadString(IDS_MESSAGE))) return false;
        ::unlink(path.c_str());  // a folder stays; the failure is not reported
        return true;
    case 1:
        return false;
    case 2:
        return RenameToFreeName(path, jobFiles);
    default:
        return true;
    }
}

}  // namespace qb
