#pragma once
#include <functional>

#include "engine/job_stat.h"

class QWidget;

namespace qb {

class CPropertySheetWithLogoDlg;
class JobListCore;
class Prompt;
struct JobRecord;
struct WizardValues;

// The wizard command: the eight pages in a sheet in wizard mode, then the job made and queued
// as the New job command makes it. Returns the new job's id, or an empty one. `run` runs the sheet (exec() by
// default; tests walk its pages and finish or cancel it).
JobId RunWizardCommand(JobListCore& core, Prompt& prompt, QWidget* owner,
                     const std::function<int(CPropertySheetWithLogoDlg&)>& run = {});

// The eight pages, in their order, over `values` (which must outlive the sheet's run), on a sheet
// already in wizard mode.
void AddWizardPages(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);

// The protocol's side of the wizard's values: FTP when the URL's first three letters are "ftp"
// (any letter case), HTTP otherwise.
void FillFromWizard(JobRecord& job, const WizardValues& v);

}  // namespace qb
