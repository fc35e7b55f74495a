#pragma once
#include <memory>

#include "engine/settings.h"
#include "options/options_pages.h"

class QWidget;

namespace qb {

class JobListCore;
class ProfileStore;
class Prompt;

// The Options sheet with its ten pages over a working copy of the settings as the store holds
// them. Nothing reaches the store before Save(); Save writes every key in one transaction and
// reloads the record, the time-outs and the histogram from it.
class OptionsSheet {
public:
    OptionsSheet(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent = nullptr);
    ~OptionsSheet();

    CPropertySheetWithLogoDlg& sheet() { return *sheet_; }
    DownloadSettings& fields() { return fields_; }
    OptionsPage* page(int i) const { return pages_[i]; }
    template <class T> T* page() const {
        for (OptionsPage* p : pages_)
            if (auto* t = dynamic_cast<T*>(p)) return t;
        return nullptr;
    }
    static constexpr int kPageCount = 10;

    // Runs the sheet; on OK saves. True when it was confirmed.
    bool Run();
    bool Save();

private:
    JobListCore& core_;
    ProfileStore& store_;
    Prompt& prompt_;
    DownloadSettings fields_;
    std::unique_ptr<CPropertySheetWithLogoDlg> sheet_;
    OptionsPage* pages_[kPageCount] = {};
};

// The options command: the sheet, and on OK every key written and the settings reloaded.
void RunOptionsCommand(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent);

}  // namespace qb
