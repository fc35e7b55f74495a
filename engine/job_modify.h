#pragma once
#include <cstdint>
#include <optional>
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

// A change of a job's own options; what is unset stays as it is.
struct JobOptions {
    std::optional<uint32_t> maxThreads;  // MAXNUM
    std::optional<uint32_t> pieceSize;   // THREADSIZE
    std::optional<int64_t> limit;        // LIMITRATE, bytes a second; below 0 the job's own limit goes
    std::optional<uint32_t> fileTime;    // MFILETIME
    std::optional<uint32_t> pasv;        // PASV
    // The request data and the digest; an empty one is removed.
    std::optional<std::string> userAgent, referer, headers, cookie, checksum;
};
// The one write path of a job's options, for a job in any state: they are stored in its section
// in one transaction and handed to the job the list holds. A waiting job takes them all when it
// starts; a running one takes its limit at once and the rest at its next start. NotModifiable for
// an unknown id; StoreRefused (nothing changed, the job list said so) when the store refused.
ModifyResult ModifyJobOptions(JobListCore& core, const JobId& id, const JobOptions& options);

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
