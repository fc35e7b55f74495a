#pragma once
#include <cstdint>
#include <string>

#include "engine/profile_key.h"

namespace qb {

class ProfileStore;

// The persistent fields of a job, stored in the profile section named after URLNAME. The member
// defaults are those of a fresh job object; a load takes the defaults of its own table.
// Lengths and byte counts are 64-bit; LENGTH -1 marks a download of unannounced length.
struct JobRecord {
    // See JOBID in job_record.def; empty only in a record not yet given one.
    std::string JOBID;
    std::string URLNAME;
    std::string REALURLNAME;
    std::string LOCALFILE;
    std::string COMMENT;
    std::string USER;
    std::string PASS;
    std::string AGENT = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)";
    uint32_t MAXNUM = 0;
    int64_t LENGTH = 0;
    uint32_t THREADSIZE = 0;
    uint32_t ISCONTINUE = 1;
    uint32_t HTTPUSEAUTH = 0;
    uint32_t MFILETIME = 0;
    uint32_t LOG = 0;
    uint32_t PASV = 0;
    uint32_t USELIST = 0;
    uint32_t PART = 0;
    uint32_t PARTSIZE = 0;
    uint32_t COSTTIME = 0;
    std::string FILETIME;
    // The server's ETag for the file (quotes and W/ included), kept so that a resumed download
    // notices a file that changed on the server without changing its size; empty when none.
    std::string ETAG;
    // The job's own speed limit in bytes per second; -1 follows the global LIMITRATE, 0 is none.
    int64_t LIMITRATE = -1;
    // The digest the finished file must have ("sha256=hex"); empty when none is asked for.
    std::string CHECKSUM;
    // Redirects followed from the URL the user gave to this job's.
    uint32_t REDIRECTS = 0;
    // The user named the local file; a job made by a redirect keeps it.
    uint32_t GIVENFILE = 0;
    // Sent on the probe, every piece and every retry: the Cookie header's value, the Referer, a
    // User-Agent that overrides AGENT, and further "Name: value" lines separated by '\n'. Empty
    // when the job has none; set them through ApplyRequest (engine/job_request.h).
    std::string COOKIE;
    std::string REFERER;
    std::string USERAGENT;
    std::string HEADERS;
    // The job's own retries after a failure, in place of the setting RETRY; -1 follows the setting.
    int64_t RETRY = -1;
    // The redirects the download follows, at most kMaxRedirects; -1 is kMaxRedirects.
    int64_t MAXREDIRECT = -1;
    // Mirrors of the file, one URL a line, and those of them the job stopped using.
    std::string MIRRORS;
    std::string DROPPED;

    // The URL actually requested: REALURLNAME, or URLNAME when that is empty.
    const std::string& RequestUrl() const { return REALURLNAME.empty() ? URLNAME : REALURLNAME; }
};

// A fresh job id: a random 64-bit number as 16 lower-case hex digits.
std::string NewJobId();
// True for text of the form NewJobId makes.
bool IsJobId(const std::string& id);

// The keys of a job's section, typed, each with its default when absent, from the one list of them.
namespace job_key {
#define QB_JOB_KEY_Text(key, absent) inline constexpr TextKey key{#key, absent};
#define QB_JOB_KEY_Int(key, absent) inline constexpr IntKey key{#key, absent};
#define QB_JOB_KEY_Int64(key, absent) inline constexpr Int64Key key{#key, absent};
#define QB_JOB_FIELD(key, kind, absent, saved) QB_JOB_KEY_##kind(key, absent)
#define QB_JOB_MARK(key) inline constexpr IntKey key{#key, 0};
#define QB_JOB_TEXT_MARK(key) inline constexpr TextKey key{#key, ""};
#include "engine/job_record.def"
#undef QB_JOB_TEXT_MARK
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
#undef QB_JOB_KEY_Int64
#undef QB_JOB_KEY_Int
#undef QB_JOB_KEY_Text
}  // namespace job_key

// True for a key of the table (a field or a mark), without regard to ASCII case.
bool IsJobKey(const std::string& name);

// The record's load and save, by the table: every field read from `section` (an absent key takes
// the table's default), and the keys SaveJob writes as each row says.
void LoadJobRecord(ProfileStore& store, const std::string& section, JobRecord& record);
void WriteJobRecordKeys(ProfileStore& store, const JobRecord& record);
// The record of a stored job as the Modify dialog is preset with it: URLNAME is the job's name
// when the section lacks it.
JobRecord ReadJobRecord(ProfileStore& store, const std::string& name);
// Deletes a job section. Always reports success.
bool DeleteJobSection(ProfileStore& store, const std::string& name);

// Blocks of the block map: 1 KiB each, the last one short.
inline constexpr int64_t kBlockSize = 1024;
inline uint64_t BlockCount(int64_t length) { return length > 0 ? static_cast<uint64_t>((length + 1023) / 1024) : 0; }
inline int64_t BlockBytes(int64_t length, uint64_t block) {
    uint64_t n = BlockCount(length);
    if (block + 1 < n) return kBlockSize;
    return length - static_cast<int64_t>(n - 1) * kBlockSize;
}

}  // namespace qb
