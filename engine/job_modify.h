#pragma once
#include <cstdint>
#include <string>

#include "engine/job_record.h"

namespace qb {

class JobId;
class JobListCore;
class ProfileStore;

enum class ModifyResult {
    Done,
    NotModifiable,   // no such job, or it is queued or running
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
ModifyResult ModifyStartedJob(JobListCore& core, const JobId& id, uint32_t pieceSize, uint32_t maxThreads);
// Rewrites a never-started job's record with what the Add new job dialog in modify mode gives
// back for it (preset by ReadJobRecord, engine/job_record.h): URLNAME, REALURLNAME, LOCALFILE,
// COMMENT, MAXNUM, THREADSIZE, USER, PASS, AGENT, the switches, PART, PARTSIZE, the request
// data, LIMITRATE and CHECKSUM (an emptied one is removed), and the redirect's GIVENFILE and
// REDIRECTS. A new URLNAME renames its section and keeps its place in the list and its id; the
// other keys stay. The local file on disk is not touched.
ModifyResult ModifyNewJob(JobListCore& core, const JobId& id, const JobRecord& f);

}  // namespace qb
