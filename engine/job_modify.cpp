#include "engine/job_modify.h"

#include "engine/internal/job.h"
#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/profile_store.h"
#include "resources/string_table.h"

namespace qb {

bool JobHasStarted(ProfileStore& store, const std::string& name) {
    return store.GetProfileInt64(name, job_key::LENGTH, 0) != 0;
}

void ReadStartedJobValues(ProfileStore& store, const std::string& name, uint32_t& pieceSize, uint32_t& maxThreads) {
    pieceSize = store.GetProfileInt(name, "THREADSIZE", 0);
    maxThreads = store.GetProfileInt(name, "MAXNUM", 1);
}

ModifyResult ModifyStartedJob(JobListCore& core, int row, uint32_t pieceSize, uint32_t maxThreads) {
    if (row < 0 || row >= core.RowCount() || core.HasJob(row)) return ModifyResult::NotModifiable;
    const std::string name = core.row(row).cells[ColUrl];
    ProfileStore& s = core.store();
    if (!s.WriteTogether([&] {
            return s.WriteProfileInt(name, "MAXNUM", maxThreads) && s.WriteProfileInt(name, "THREADSIZE", pieceSize);
        })) {
        core.ReportStoreFailure();
        return ModifyResult::StoreRefused;
    }
    core.SetCell(row, ColStatus, LoadString(IDS_READY));
    return ModifyResult::Done;
}

JobModifyFields ReadJobFields(ProfileStore& s, const std::string& name) {
    JobModifyFields f;
    f.url = s.GetProfileString(name, job_key::URLNAME, "");
    f.realUrl = s.GetProfileString(name, job_key::REALURLNAME, "");
    f.localFile = s.GetProfileString(name, job_key::LOCALFILE, "");
    f.comment = s.GetProfileString(name, job_key::COMMENT, "");
    f.maxThreads = s.GetProfileInt(name, "MAXNUM", 0);
    f.pieceSize = s.GetProfileInt(name, "THREADSIZE", 0);
    f.user = s.GetProfileString(name, "USER", "");
    f.password = s.GetProfileString(name, "PASS", "");
    f.httpAuth = s.GetProfileInt(name, "HTTPUSEAUTH", 0);
    f.fileTime = s.GetProfileInt(name, "MFILETIME", 0);
    f.log = s.GetProfileInt(name, "LOG", 0);
    f.pasv = s.GetProfileInt(name, "PASV", 0);
    f.useList = s.GetProfileInt(name, "USELIST", 0);
    f.split = s.GetProfileInt(name, "PART", 1);
    f.minSplit = s.GetProfileInt(name, "PARTSIZE", 10);
    f.agent = s.GetProfileString(name, "AGENT", "");
    JobRecord record;
    record.COOKIE = s.GetProfileString(name, job_key::COOKIE, "");
    record.REFERER = s.GetProfileString(name, job_key::REFERER, "");
    record.USERAGENT = s.GetProfileString(name, job_key::USERAGENT, "");
    record.HEADERS = s.GetProfileString(name, job_key::HEADERS, "");
    f.request = RequestOfRecord(record);
    if (f.url.empty()) f.url = name;
    return f;
}

ModifyResult ModifyNewJob(JobListCore& core, int row, const JobModifyFields& f) {
    if (row < 0 || row >= core.RowCount() || core.HasJob(row)) return ModifyResult::NotModifiable;
    if (f.localFile.empty()) return ModifyResult::Unchanged;
    const std::string oldName = core.row(row).cells[ColUrl];
    std::string name = oldName;
    if (f.url != oldName) {
        if (!IsJobName(f.url)) return ModifyResult::BadUrl;
        // A password typed into the new URL stays out of the list, as with every new job.
        name = JobListCore::JobNameFromUrl(f.url);
        int other = core.FindRowByName(name);
        if (other >= 0 && other != row) return ModifyResult::SameName;
    }
    ProfileStore& s = core.store();
    // The old section, the list and the new keys land together: a kill in between leaves either
    // the old job or the renamed one, never a list line without its section.
    const bool stored = s.WriteTogether([&] {
        if (name != oldName) {
            // The job keeps its id under its new name.
            const std::string id = s.GetProfileString(oldName, job_key::JOBID, "");
            DeleteJobSection(s, oldName);
            if (!id.empty()) s.WriteProfileString(name, job_key::JOBID, id);
            core.SetCell(row, ColUrl, name);
            core.RewriteJobList();
        }
        s.WriteProfileString(name, job_key::URLNAME, name);
        s.WriteProfileString(name, job_key::REALURLNAME, f.realUrl);
        s.WriteProfileString(name, job_key::LOCALFILE, f.localFile);
        s.WriteProfileString(name, job_key::COMMENT, f.comment);
        s.WriteProfileInt64(name, job_key::LENGTH, 0);
        s.WriteProfileInt(name, "MAXNUM", f.maxThreads);
        s.WriteProfileInt(name, "THREADSIZE", f.pieceSize);
        s.WriteProfileString(name, "USER", f.user);
        s.WriteProfileString(name, "PASS", f.password);
        s.WriteProfileString(name, "AGENT", f.agent);
        s.WriteProfileInt(name, "HTTPUSEAUTH", f.httpAuth);
        s.WriteProfileInt(name, "MFILETIME", f.fileTime);
        s.WriteProfileInt(name, "LOG", f.log);
        s.WriteProfileInt(name, "PASV", f.pasv);
        s.WriteProfileInt(name, "USELIST", f.useList);
        s.WriteProfileInt(name, "PART", f.split);
        s.WriteProfileInt(name, "PARTSIZE", f.minSplit);
        // Written again under a new name too; an emptied one is removed.
        JobRecord record;
        ApplyRequest(record, f.request);
        for (const auto& [key, value] : {std::pair{job_key::COOKIE, record.COOKIE}, {job_key::REFERER, record.REFERER},
                                         {job_key::USERAGENT, record.USERAGENT}, {job_key::HEADERS, record.HEADERS}}) {
            if (value.empty()) s.DeleteKey(name, key);
            else s.WriteProfileString(name, key, value);
        }
        return true;
    });
    if (!stored) {
        // The row and the list in memory go back to the old name the store still has.
        if (name != oldName) {
            core.SetCell(row, ColUrl, oldName);
            std::vector<std::string> names;
            for (int i = 0; i < core.RowCount(); ++i) names.push_back(core.row(i).cells[ColUrl]);
            core.allFile().Set(std::move(names));
        }
        core.ReportStoreFailure();
        return ModifyResult::StoreRefused;
    }
    core.SetCell(row, ColStatus, LoadString(IDS_READY));
    core.SetCell(row, ColComment, f.comment);
    core.SetCell(row, ColLocalFile, f.localFile);
    return ModifyResult::Done;
}

}  // namespace qb
