#pragma once
#include <string>
#include <utility>
#include <vector>

namespace qb {

// The drop window's tooltip: for each job (its "Local file" and "Progress" cells) the first 78
// characters of the local file, full stops up to 80 characters in all and the progress, a line
// each; after thirty jobs `andMore` is the last line. At most 10240 bytes.
std::string DropTooltipText(const std::vector<std::pair<std::string, std::string>>& fileAndProgress,
                            const std::string& andMore);

}  // namespace qb
