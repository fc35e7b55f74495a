#include "joblist/new_job_command.h"

#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/prompt.h"
#include "gui/ui_common.h"
#include "options/add_job_dlg.h"

namespace qb {

int RunNewJobCommand(JobListCore& core, Prompt& prompt, QWidget* owner, const std::function<int(CAddJobDlg&)>& run) {
    CAddJobDlg dlg(core.settings(), &core, prompt, owner);
    dlg.PresetFromSettings();
    int result = run ? run(dlg) : dlg.exec();
    if (result != QDialog::Accepted) return -1;
    if (dlg.localFile.isEmpty()) return -1;

    const std::string url = dlg.url.toStdString();
    if (!IsJobName(url)) {
        prompt.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + url, LoadString(IDS_ERROR), PromptKind::Error);
        return -1;
    }
    if (core.allFile().IsKnownJob(JobListCore::JobNameFromUrl(url))) {
        prompt.ShowMessage(LoadString(IDS_SAME_JOB) + "\n\n" + url, LoadString(IDS_ERROR), PromptKind::Error);
        return -1;
    }
    auto job = core.PrepareJobFromUrl(url, dlg.comment.toStdString(), dlg.localFile.toStdString());
    if (!job) {
        prompt.ShowMessage(LoadString(IDS_LOCAL_FILE_EXISTS), LoadString(IDS_MESSAGE), PromptKind::Warning);
        return -1;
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
    return core.AddJob(*job, !core.settings().ONLYADD);
}

}  // namespace qb
