#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "engine/prompt.h"

namespace qb {

// The naming rule: the local path a URL proposes, the file named by UrlFileName, in `defaultFolder`
// (PATH), or in the folder of that name's suffix from the suffix folder table (SURFIX/FOLDER line
// lists), or in `folderOverride`. nullopt when the URL holds none of the characters = ? / \ :
// (a URL still being typed).
std::optional<std::string> ProposeLocalPath(const std::string& url, const std::string& defaultFolder,
                                            const std::string& surfix, const std::string& folder,
                                            const std::optional<std::string>& folderOverride = std::nullopt);

// The suffix the naming rule takes from a URL: the one of the file name the URL gives ("html" for
// "noname.html"), so the folder table sorts a file by the name it is saved under.
std::string UrlSuffix(const std::string& url);

// The folder of the first pair whose suffix equals `suffix` (ASCII case ignored); the two lists
// are walked together and the walk ends when either runs out.
std::optional<std::string> LookupSuffixFolder(const std::string& suffix, const std::string& surfix,
                                              const std::string& folder);

// True when the file name of `local` is the one the URL proposes, or the free name the
// existing-file rule made of it (stem_N.suffix): a name the user typed is theirs.
bool NameCameFromUrl(const std::string& local, const std::string& url);

// A path with its duplicate slashes and "." components removed; ".." stays, since a symbolic
// link before it decides where it leads.
std::string NormalizeLocalPath(const std::string& path);

// The local files of the listed jobs. A path is one of them when it normalizes to the same text
// as one, or names the same file (device and inode) as one that exists.
class JobLocalFiles {
public:
    // Takes the file's identity now; an empty path names no file.
    void Add(const std::string& path);
    bool Holds(const std::string& path) const;

private:
    std::set<std::string> paths_;
    std::set<std::pair<uint64_t, uint64_t>> files_;
};

// The existing-file rule, by SAMEFILE: 0 ask, 1 cancel, 2 pick and reserve a free name, any other
// value leave the file alone. A file of another job (`jobFiles`) is never given to a second job:
// whatever SAMEFILE says, the path is renamed as with 2, and no new name is one of theirs either.
// Holds `viewLock` for the whole check, the question included. True: proceed with `path`.
bool CheckLocalFile(std::string& path, uint32_t sameFile, const JobLocalFiles& jobFiles, Prompt& prompt,
                    std::mutex& viewLock);

}  // namespace qb
