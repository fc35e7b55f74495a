/*
 * Walks a text line by line and splits each line into a URL and a comment, keeping repeated URLs
 * as separate entries.
 */
#include "engine/url_list_file.h"

namespace qb {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\f\v");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\f\v");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ParseUrlList(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string comment;
        // The first tab divides the line before any trimming, so a line that starts with a tab has
        // an empty URL and is dropped, comment included.
        if (size_t tab = line.find('\t'); tab != std::string::npos) {
            comment = Trim(line.substr(tab + 1));
            line.resize(tab);
        }
        line = Trim(line);
        // Tested after trimming, so an indented "#" skips the line too.
        if (line.empty() || line[0] == '#') continue;
        out.emplace_back(std::move(line), std::move(comment));
    }
    return out;
}

}  // namespace qb
