#pragma once
#include <vector>

#include "engine/job_list_core.h"

class QWidget;

namespace qb {

// Deletes the jobs of `ids` as one operation of the job list. Many of them are stored by another
// thread while this one's event loop keeps turning behind a progress dialog over `parent`, so the
// window repaints and its timers fire; the list and its view change once, at the end.
void DeleteJobsShowingProgress(JobListCore& core, const std::vector<JobId>& ids, QWidget* parent);

}  // namespace qb
