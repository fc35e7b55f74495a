#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qb {

// A list of URLs as download tools read it: one URL a line, optionally a tab and a comment after
// it; blank lines and lines starting with "#" are skipped, and a CR before the line feed is
// dropped. Returns the (URL, comment) pairs in file order.
std::vector<std::pair<std::string, std::string>> ParseUrlList(const std::string& text);

}  // namespace qb
