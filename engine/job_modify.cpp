#include "engine/job_modify.h"

#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/job_record.h"
#include "engine/profile_store.h"
#include "resources/string_table.h"

namespace qb {

bool JobHasStarted(ProfileStore& store, const std::string& name) {
    return store.Get(name, job_key::LENGTH) != 0;
}

void ReadStartedJobValues(ProfileStore& store, const std::string& name, uint32_t& pieceSize, uint32_t& maxThreads) {
    pieceSize = store.Get(name, job_key::THREADSIZE);
    maxThreads = store.GetProfileInt(name, job_key::MAXNUM, 1);
}

ModifyResult ModifyJobOptions(JobListCore& core, const JobId& id, const JobOptions& o) {
    const auto stat = core.Stat(id);
    if (!stat) return ModifyResult::NotModifiable;
    const std::string& name = stat->url;
    ProfileStore& s = core.store();
    const bool stored = s.WriteTogether([&] {
        bool ok = true;
        if (o.maxThreads) ok = s.Put(name, job_key::MAXNUM, *o.maxThreads) && ok;
        if (o.pieceSize) ok = s.Put(name, job_key::THREADSIZE, *o.pieceSize) && ok;
        if (o.fileTime) ok = s.Put(name, job_key::MFILETIME, *o.fileTime ? 1u : 0u) && ok;
        if (o.pasv) ok = s.Put(name, job_key::PASV, *o.pasv ? 1u : 0u) && ok;
        if (o.limit) ok = (*o.limit >= 0 ? s.Put(name, job_key::LIMITRATE, *o.limit) : s.DeleteKey(name, job_key::LIMITRATE)) && ok;
        for (const auto& [key, value] : {std::pair{job_key::USERAGENT, &o.userAgent}, {job_key::REFERER, &o.referer},
                                         {job_key::HEADERS, &o.headers}, {job_key::COOKIE, &o.cookie},
                                         {job_key::CHECKSUM, &o.checksum}}) {
            if (!*value) continue;
            ok = ((*value)->empty() ? s.DeleteKey(name, key) : s.Put(name, key, **value)) && ok;
        }
        return ok;
    });
    if (!stored) {
        core.ReportStoreFailure();
        return ModifyResult::StoreRefused;
    }
    const bool waiting = core.EditWaitingJob(id, [&](JobRecord& job) {
        if (o.maxThreads) job.MAXNUM = *o.maxThreads;
        if (o.pieceSize) job.THREADSIZE = *o.pieceSize;
        if (o.fileTime) job.MFILETIME = *o.fileTime ? 1 : 0;
        if (o.pasv) job.PASV = *o.pasv ? 1 : 0;
        if (o.cookie) job.COOKIE = *o.cookie;
        if (o.limit) job.LIMITRATE = *o.limit < 0 ? -1 : *o.limit;
        if (o.userAgent) job.USERAGENT = *o.userAgent;
        if (o.referer) job.REFERER = *o.referer;
        if (o.headers) job.HEADERS = *o.headers;
        if (o.checksum) job.CHECKSUM = *o.checksum;
    });
    // The record of a running job is its threads': only the limit reaches it, through the job.
    if (!waiting && o.limit) core.SetHeldJobRate(id, *o.limit);
    return ModifyResult::Done;
}

ModifyResult ModifyStartedJob(JobListCore& core, const JobId& id, uint32_t pieceSize, uint32_t maxThreads) {
    if (!core.Stat(id) || core.HasJob(id)) return ModifyResult::NotModifiable;
    JobOptions o;
    o.maxThreads = maxThreads;
    o.pieceSize = pieceSize;
    if (const ModifyResult r = ModifyJobOptions(core, id, o); r != ModifyResult::Done) return r;
    core.EditShown(id, [](JobStat& st) { st.statusText = LoadString(IDS_READY); });
    return ModifyResult::Done;
}

ModifyResult ModifyNewJob(JobListCore& core, const JobId& jobId, const JobRecord& f) {
    if (!core.Stat(jobId) || core.HasJob(jobId)) return ModifyResult::NotModifiable;
    if (f.LOCALFILE.empty()) return ModifyResult::Unchanged;
    const std::string oldName = core.Stat(jobId)->url;
    std::string name = oldName;
    if (f.URLNAME != oldName) {
        if (!IsJobName(f.URLNAME)) return ModifyResult::BadUrl;
        // A password typed into the new URL stays out of the list, as with every new job.
        name = JobListCore::JobNameFromUrl(f.URLNAME);
        const JobId other = core.FindByName(name);
        if (other && other != jobId) return ModifyResult::SameName;
    }
    ProfileStore& s = core.store();
    // The old section, the list and the new keys land together: a kill in between leaves either
    // the old job or the renamed one, never a list line without its section.
    const bool stored = s.WriteTogether([&] {
        if (name != oldName) {
            // The job keeps its id under its new name.
            const std::string id = s.Get(oldName, job_key::JOBID);
            DeleteJobSection(s, oldName);
            if (!id.empty()) s.Put(name, job_key::JOBID, id);
            core.EditShown(jobId, [&](JobStat& st) { st.url = name; });
            core.RewriteJobList();
        }
        s.Put(name, job_key::URLNAME, name);
        s.Put(name, job_key::REALURLNAME, f.REALURLNAME);
        s.Put(name, job_key::LOCALFILE, f.LOCALFILE);
        s.Put(name, job_key::COMMENT, f.COMMENT);
        s.Put(name, job_key::LENGTH, 0);
        s.Put(name, job_key::MAXNUM, f.MAXNUM);
        s.Put(name, job_key::THREADSIZE, f.THREADSIZE);
        s.Put(name, job_key::USER, f.USER);
        s.Put(name, job_key::PASS, f.PASS);
        s.Put(name, job_key::AGENT, f.AGENT);
        s.Put(name, job_key::HTTPUSEAUTH, f.HTTPUSEAUTH);
        s.Put(name, job_key::MFILETIME, f.MFILETIME);
        s.Put(name, job_key::LOG, f.LOG);
        s.Put(name, job_key::PASV, f.PASV);
        s.Put(name, job_key::USELIST, f.USELIST);
        s.Put(name, job_key::PART, f.PART);
        s.Put(name, job_key::PARTSIZE, f.PARTSIZE);
        // Written again under a new name too; an emptied one is removed.
        for (const auto& [key, value] : {std::pair{job_key::COOKIE, &f.COOKIE}, {job_key::REFERER, &f.REFERER},
                                         {job_key::USERAGENT, &f.USERAGENT}, {job_key::HEADERS, &f.HEADERS}}) {
            if (value->empty()) s.DeleteKey(name, key);
            else s.Put(name, key, *value);
        }
        // The job's own limit and digest, and what a redirect left in it, are the user's too: a
        // new name must not drop them.
        if (f.LIMITRATE >= 0) s.Put(name, job_key::LIMITRATE, f.LIMITRATE);
        else s.DeleteKey(name, job_key::LIMITRATE);
        if (!f.CHECKSUM.empty()) s.Put(name, job_key::CHECKSUM, f.CHECKSUM);
        else s.DeleteKey(name, job_key::CHECKSUM);
        for (const auto& [key, value] : {std::pair{job_key::RETRY, f.RETRY}, {job_key::MAXREDIRECT, f.MAXREDIRECT}}) {
            if (value >= 0) s.Put(name, key, value);
            else s.DeleteKey(name, key);
        }
        if (f.REDIRECTS != 0) s.Put(name, job_key::REDIRECTS, f.REDIRECTS);
        if (f.GIVENFILE != 0) s.Put(name, job_key::GIVENFILE, f.GIVENFILE);
        return true;
    });
    if (!stored) {
        // The row and the list in memory go back to the old name the store still has.
        if (name != oldName) {
            core.EditShown(jobId, [&](JobStat& st) { st.url = oldName; });
            std::vector<std::string> names;
            for (const JobStat& st : core.Snapshot()) names.push_back(st.url);
            core.allFile().Set(std::move(names));
        }
        core.ReportStoreFailure();
        return ModifyResult::StoreRefused;
    }
    core.EditShown(jobId, [&](JobStat& st) {
        st.statusText = LoadString(IDS_READY);
        st.comment = f.COMMENT;
        st.localFile = f.LOCALFILE;
    });
    return ModifyResult::Done;
}

}  // namespace qb
