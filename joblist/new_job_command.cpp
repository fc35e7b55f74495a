#include "joblist/new_job_command.h"

#include "engine/job_list_core.h"
#include "engine/file_placement.h"
#include "engine/job_name.h"
#include "engine/prompt.h"
#include "gui/ui_common.h"
#include "options/add_job_dlg.h"

namespace qb {

JobId RunNewJobCommand(JobListCore& core, Prompt& prompt, QWidget* owner, const std::function<int(CAddJobDlg&)>& run) {
    CAddJobDlg dlg(core.settings(), &core, prompt, owner);
    dlg.PresetFromSettings();
    int result = run ? run(dlg) : dlg.exec();
    if (result != QDialog::Accepted) return {};
    if (dlg.localFile.isEmpty()) return {};

    const std::string url = dlg.url.toStdString();
    if (!IsJobName(url)) {
        prompt.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + url, LoadString(IDS_ERROR), PromptKind::Error);
        return {};
    }
    if (core.allFile().IsKnownJob(JobListCore::JobNameFromUrl(url))) {
        prompt.ShowMessage(LoadString(IDS_SAME_JOB) + "\n\n" + url, LoadString(IDS_ERROR), PromptKind::Error);
        return {};
    }
    // A redirect's job may take the file the job that moved named: that job, ended, leaves the list.
    const RedirectOrigin* origin = dlg.redirectOrigin ? &*dlg.redirectOrigin : nullptr;
    if (origin) {
        const JobId moved = core.FindByName(origin->record.URLNAME);
        if (moved && !core.HasJob(moved) && core.Stat(moved)->localFile == dlg.localFile.toStdString())
            core.DeleteJob(moved);
    }
    auto job = core.PrepareJobFromUrl(url, dlg.comment.toStdString(), dlg.localFile.toStdString());
    if (!job) {
        prompt.ShowMessage(LoadString(IDS_LOCAL_FILE_EXISTS), LoadString(IDS_MESSAGE), PromptKind::Warning);
        return {};
    }
    // The local file is the one the existing-file rule left; the rest comes from the dialog.
    if (!dlg.realUrl.isEmpty()) job->REALURLNAME = dlg.realUrl.toStdString();
    job->COMMENT = dlg.comment.toStdString();
    job->MAXNUM = dlg.maxThreads;
    job->THREADSIZE = dlg.pieceSize;
    job->HTTPUSEAUTH = dlg.httpAuth;
    job->MFILETIME = dlg.useFileTime;
    job->LOG = dlg.createLog;
    job->PASV = dlg.pasv;
    job->USELIST = dlg.useList;
    job->USER = dlg.user.toStdString();
    job->PASS = dlg.password.toStdString();
    job->PART = dlg.splitting;
    job->PARTSIZE = dlg.minSplit;
    job->AGENT = dlg.agent.toStdString();
    job->LIMITRATE = dlg.limitRate;
    job->CHECKSUM = dlg.checksum.toStdString();
    ApplyRequest(*job, dlg.request);
    // A name the user typed stays when the job is redirected; the URL's own name follows the URL.
    job->GIVENFILE = origin && dlg.localFile.toStdString() == origin->record.LOCALFILE
                         ? origin->record.GIVENFILE
                         : !NameCameFromUrl(job->LOCALFILE, job->URLNAME);
    if (origin) job->REDIRECTS = origin->record.REDIRECTS + 1;
    const JobId id = core.AddJob(*job, !core.settings().ONLYADD);
    if (id && origin && origin->insecure) core.SetInsecure(id, true);
    return id;
}

}  // namespace qb
