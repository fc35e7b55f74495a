#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "engine/prompt.h"

namespace qb {

// The naming rule: the local path a URL proposes in `defaultFolder` (PATH), or in the folder of
// its suffix from the suffix folder table (SURFIX/FOLDER line lists), or in `folderOverride`.
// nullopt when the URL holds none of the separators = ? / \ :.
std::optional<std::string> ProposeLocalPath(const std::string& url, const std::string& defaultFolder,
                                            const std::string& surfix, const std::string& folder,
                                            const std::optional<std::string>& folderOverride = std::nullopt);

// The suffix the naming rule takes from a URL: the text after its last '.', or "html" when the
// URL ends in a separator.
std::string UrlSuffix(const std::string& url);

// The folder of the first pair whose suffix equals `suffix` (ASCII case ignored); the two lists
// are walked together and the walk ends when either runs out.
std::optional<std::string> LookupSuffixFolder(const std::string& suffix, const std::string& surfix,
                                              const std::string& folder);

// The existing-file rule, by SAMEFILE: 0 ask, 1 cancel, 2 pick and reserve a free name.
// Holds `viewLock` for the whole check, the question included. True: proceed with `path`.
bool CheckLocalFile(std::string& path, uint32_t sameFile, Prompt& prompt, std::mutex& viewLock);

}  // namespace qb
