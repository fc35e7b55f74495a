/*
 * Turns a list of strings into one text and back, with a line feed ending each entry.
 */
#include "engine/line_list.h"

namespace qb {

std::vector<std::string> SplitLineList(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // Blank lines are kept: "a\n\nb" gives "a", "" and "b". Empty text gives no entries.
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

std::string JoinLineList(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) {
        out += e;
        out += '\n';
    }
    return out;
}

}  // namespace qb
