// The job record's load and save by the table of its keys, and the job's id.
#include "engine/job_record.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <strings.h>

#include "engine/profile_store.h"

namespace qb {

namespace {
// A field written as its member's type, as its row's `saved` says.
void Write(ProfileStore& s, const std::string& section, const ProfileKey& key, const std::string& value) {
    s.WriteProfileString(section, key, value);
}
void Write(ProfileStore& s, const std::string& section, const ProfileKey& key, uint32_t value) {
    s.WriteProfileInt(section, key, value);
}
void Write(ProfileStore& s, const std::string& section, const ProfileKey& key, int64_t value) {
    s.WriteProfileInt64(section, key, value);
}
template <typename T>
void SaveAlways(ProfileStore& s, const std::string& section, const ProfileKey& key, const T& value) {
    Write(s, section, key, value);
}
// A limit of -1 follows the global one and an empty checksum asks for none: neither is stored.
void SaveWhenSet(ProfileStore& s, const std::string& section, const ProfileKey& key, int64_t value) {
    if (value >= 0) Write(s, section, key, value);
}
void SaveWhenSet(ProfileStore& s, const std::string& section, const ProfileKey& key, const std::string& value) {
    if (!value.empty()) Write(s, section, key, value);
}
void SaveWhenNonZero(ProfileStore& s, const std::string& section, const ProfileKey& key, uint32_t value) {
    if (value != 0) Write(s, section, key, value);
}
template <typename T>
void SaveLearnt(ProfileStore&, const std::string&, const ProfileKey&, const T&) {}
}  // namespace

std::string NewJobId() {
    // The id must not repeat across the jobs of a profile; a random 64-bit number from the
    // system's generator makes a repeat negligible without a counter to keep.
    static std::mutex m;
    static std::random_device device;
    uint64_t v;
    {
        std::lock_guard<std::mutex> l(m);
        v = (static_cast<uint64_t>(device()) << 32) ^ device();
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

bool IsJobId(const std::string& id) {
    return id.size() == 16 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool DeleteJobSection(ProfileStore& store, const std::string& name) {
    store.DeleteSection(name);
    return true;
}

bool IsJobKey(const std::string& name) {
    static const char* const kKeys[] = {
#define QB_JOB_FIELD(key, kind, absent, saved) #key,
#define QB_JOB_MARK(key) #key,
#define QB_JOB_TEXT_MARK(key) #key,
#include "engine/job_record.def"
#undef QB_JOB_TEXT_MARK
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
    };
    for (const char* k : kKeys)
        if (strcasecmp(k, name.c_str()) == 0) return true;
    return false;
}

void LoadJobRecord(ProfileStore& s, const std::string& section, JobRecord& r) {
#define QB_JOB_FIELD(key, kind, absent, saved) r.key = s.Get(section, job_key::key);
#define QB_JOB_MARK(key)
#define QB_JOB_TEXT_MARK(key)
#include "engine/job_record.def"
#undef QB_JOB_TEXT_MARK
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
}

void WriteJobRecordKeys(ProfileStore& s, const JobRecord& r) {
#define QB_JOB_FIELD(key, kind, absent, saved) Save##saved(s, r.URLNAME, job_key::key, r.key);
#define QB_JOB_MARK(key)
#define QB_JOB_TEXT_MARK(key)
#include "engine/job_record.def"
#undef QB_JOB_TEXT_MARK
#undef QB_JOB_MARK
#undef QB_JOB_FIELD
}

JobRecord ReadJobRecord(ProfileStore& s, const std::string& name) {
    JobRecord r;
    LoadJobRecord(s, name, r);
    if (r.URLNAME.empty()) r.URLNAME = name;
    return r;
}

}  // namespace qb
