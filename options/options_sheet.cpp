#include "options/options_sheet.h"

#include "engine/prompt.h"

#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "gui/ui_common.h"
#include "resources/string_table.h"

namespace qb {

OptionsSheet::OptionsSheet(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent)
    : core_(core), store_(store), prompt_(prompt),
      sheet_(std::make_unique<CPropertySheetWithLogoDlg>(Tr(IDS_OPT_CAPTION), parent, 0)) {
    // The pages show what the store holds, a number outside its range too, so that the range
    // message can name it; the record has it clamped.
    LoadDownloadSettings(store_, fields_, false);
    sheet_->SetLogoText(Tr(IDS_APP_NAME));
    pages_[0] = new fileset(fields_, prompt);
    pages_[1] = new proxy(fields_, prompt);
    pages_[2] = new timeout(fields_, prompt);
    pages_[3] = new option(fields_, prompt);
    pages_[4] = new setrate(fields_, prompt);
    pages_[5] = new mydial(fields_, prompt, core_.dialUp());
    pages_[6] = new saveto(fields_, prompt);
    pages_[7] = new virus(fields_, prompt);
    pages_[8] = new sound(fields_, prompt);
    pages_[9] = new automation(fields_, prompt);
    for (int i = 0; i < kPageCount; ++i) sheet_->AddPage(pages_[i], TrPart(IDS_OPT_TABS_LIST, i));
    sheet_->SetActivePage(0);
}

OptionsSheet::~OptionsSheet() = default;

bool OptionsSheet::Run() {
    if (sheet_->exec() != QDialog::Accepted) return false;
    return Save();
}

bool OptionsSheet::Save() {
    // Every key in one transaction, so another process never sees half a sheet; the running jobs
    // take the new limits, proxies and time-outs at once. The pages kept every number in its
    // range; a refusal of the store is told by the job list.
    std::vector<SettingValue> values = RecordSettingValues(fields_);
    for (SettingValue& v : values) {
        SettingRefusal why = CheckSettingValue(v);
        // The pages keep what they show in range; a number still outside is one stored so that
        // no page shows it, and is written as the engine takes it.
        if (why == SettingRefusal::OutOfRange) {
            v.number = v.def->Clamp(v.number);
            why = CheckSettingValue(v);
        }
        if (why == SettingRefusal::None) continue;
        prompt_.ShowMessage(LoadString(SettingRefusalTextId(why)) + ": " + v.def->key, "", PromptKind::Error);
        return false;
    }
    return core_.ChangeSettings(std::move(values)) == SettingRefusal::None;
}

void RunOptionsCommand(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent) {
    OptionsSheet sheet(core, store, prompt, parent);
    sheet.Run();
}

}  // namespace qb
