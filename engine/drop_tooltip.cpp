#include "engine/drop_tooltip.h"

namespace qb {

std::string DropTooltipText(const std::vector<std::pair<std::string, std::string>>& fileAndProgress,
                            const std::string& andMore) {
    constexpr size_t kMaxRows = 30, kWidth = 80, kShown = 78, kBuffer = 10240;
    std::string text;
    size_t shown = 0;
    for (const auto& [file, progress] : fileAndProgress) {
        // A line of its own for every job, so that one whose progress is still empty (a job not
        // started) does not run on into the next.
        if (shown > 0) text += '\n';
        if (shown == kMaxRows) {
            text += andMore;
            break;
        }
        text += file.substr(0, kShown);
        if (file.size() < kWidth) text.append(kWidth - file.size(), '.');
        text += progress;
        ++shown;
    }
    if (text.size() > kBuffer) text.resize(kBuffer);
    return text;
}

}  // namespace qb
