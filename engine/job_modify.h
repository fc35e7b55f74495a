#pragma once
#include <cstdint>
#include <string>

#include "engine/job_request.h"

namespace qb {

class JobListCore;
class ProfileStore;

// What the Add new job dialog in modify mode shows and gives back for a job never started.
struct JobModifyFields {
    std::string url, realUrl, localFile, comment, user, password, agent;
    uint32_t maxThreads = 0, pieceSize = 0;
    uint32_t httpAuth = 0, fileTime = 0, log = 0, pasv = 0, useList = 0, split = 1, minSplit = 10;
    // The job's own request data; the dialog shows the cookies' count and may clear them.
    JobRequest request;
};

enum class ModifyResult {
    Done,
    NotModifiable,   // no such row, or its job is queued or running
    Unchanged,       // an empty local file: nothing is written
    SameName,        // the new URL is another job's name
    BadUrl,          // the new URL cannot be a job's name
    StoreRefused,    // the store could not be written: nothing changed, and the job list said so
};

// Whether the job has learnt its size (LENGTH not 0): it is then modified with the small dialog,
// which keeps its blocks, and otherwise with the whole record.
bool JobHasStarted(ProfileStore& store, const std::string& name);
// The presets of the small dialog: THREADSIZE (default 0) and MAXNUM (default 1).
void ReadStartedJobValues(ProfileStore& store, const std::string& name, uint32_t& pieceSize, uint32_t& maxThreads);
// Writes MAXNUM and THREADSIZE; the downloaded blocks and everything else stay. Status "Ready".
ModifyResult ModifyStartedJob(JobListCore& core, int row, uint32_t pieceSize, uint32_t maxThreads);
// The record of a job as the modify dialog is preset with it.
JobModifyFields ReadJobFields(ProfileStore& store, const std::string& name);
// Rewrites a never-started job's record; a new URL renames its section and keeps its place in
// the list. The local file on disk is not touched.
ModifyResult ModifyNewJob(JobListCore& core, int row, const JobModifyFields& f);

}  // namespace qb
