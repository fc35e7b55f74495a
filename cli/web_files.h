#pragma once
// The web page's files that `serve` hands out at /: plain files from one folder, by name only.
#include <optional>
#include <string>

namespace qb::cli {

struct WebFile {
    std::string body;
    std::string contentType;
};

// The folder of the web page: share/quillaby/web beside the installed program's bin/, else the
// page in the source tree the program was built from. Empty when neither holds index.html.
std::string FindWebDir();

// The file a request target names ("/" is index.html), or nullopt for one that is not a plain
// file name of a known type in `dir`.
std::optional<WebFile> LoadWebFile(const std::string& dir, const std::string& target);

// The page's texts from the string table, as a JSON object keyed by the names the page uses.
std::string WebStringsJson();

}  // namespace qb::cli
