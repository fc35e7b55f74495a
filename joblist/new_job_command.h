#pragma once
#include <functional>

class QWidget;

namespace qb {

class CAddJobDlg;
class JobListCore;
class Prompt;

// The New job command: the Add new job dialog, the checks against the jobs and the disk, then
// the job record, its row and (unless ONLYADD) its place in the queue. Returns the new row or -1.
// `run` shows the dialog (exec() by default; tests fill it in and accept it).
int RunNewJobCommand(JobListCore& core, Prompt& prompt, QWidget* owner,
                     const std::function<int(CAddJobDlg&)>& run = {});

}  // namespace qb
