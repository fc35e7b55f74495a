#pragma once
#include <functional>

#include "engine/job_stat.h"

class QWidget;

namespace qb {

class CAddJobDlg;
class JobListCore;
class Prompt;

// The New job command: the Add new job dialog, the checks against the jobs and the disk, then
// the job record, its place in the list and (unless ONLYADD) in the queue. Returns the new job's
// id, or an empty one when no job was added.
// `run` shows the dialog (exec() by default; tests fill it in and accept it).
JobId RunNewJobCommand(JobListCore& core, Prompt& prompt, QWidget* owner,
                     const std::function<int(CAddJobDlg&)>& run = {});

}  // namespace qb
