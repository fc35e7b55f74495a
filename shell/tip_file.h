#pragma once
#include <cstdio>
#include <string>

#include "engine/job_name.h"

namespace qb {

class ProfileStore;
class Prompt;

// The tips file and the reading position kept in section "Tip": one tip per line, lines that
// begin with a blank, a tab, a line break or ";" skipped, wrapping to the first tip after the
// last. A file replaced by another (a new creation time) starts again at its first tip.
class TipFile {
public:
    TipFile(ProfileStore& store, Prompt& prompt, const std::string& path);
    // Writes the position after the last tip read as FilePos.
    ~TipFile();
    TipFile(const TipFile&) = delete;
    TipFile& operator=(const TipFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // The current tip, its line break removed ("Can't find tip file" when there is no file).
    const std::string& tip() const { return tip_; }
    // Reads the next tip; a file without any tip line gives an empty tip instead of searching on.
    void ReadNextTip();
    // The start-up option: show the tips at start-up (the inverse of StartUp).
    bool showAtStartup() const { return showAtStartup_; }
    void SetShowAtStartup(bool on);

    static constexpr const char* kSection = kTipSection;

private:
    ProfileStore& store_;
    Prompt& prompt_;
    std::FILE* file_ = nullptr;
    std::string tip_;
    bool showAtStartup_ = true;
};

}  // namespace qb
