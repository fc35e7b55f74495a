/*
 * Runs the new-job wizard and makes a queued job from its answers. The pages write into one shared
 * WizardValues, which starts from the settings' presets. After the sheet is accepted, the URL is
 * checked for form and for duplicates, the core prepares a record, the wizard's values are laid
 * over it, and a login contained in the URL is applied last. A cancelled sheet or a failed check
 * returns an empty id before anything is added.
 */
#include "joblist/job_wizard.h"

#include <memory>

#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/prompt.h"
#include "engine/url_credentials.h"
#include "gui/ui_common.h"
#include "joblist/wizard_pages.h"
#include "options/property_sheet_logo.h"
#include "resources/string_table.h"

namespace qb {
namespace {

bool IsFtpUrl(const QString& url) { return url.left(3).compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0; }

uint32_t Unsigned(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

void FillFromWizard(JobRecord& job, const WizardValues& v) {
    const bool ftp = IsFtpUrl(v.url);
    job.USER = (ftp ? v.ftpUser : v.httpUser).toStdString();
    job.PASS = (ftp ? v.ftpPass : v.httpPass).toStdString();
    job.PART = (ftp ? v.ftpPart : v.httpPart) ? 1 : 0;
    job.PARTSIZE = Unsigned(ftp ? v.ftpMinSplit : v.httpMinSplit);
    job.MAXNUM = Unsigned(ftp ? v.ftpThreads : v.httpThreads);
    job.THREADSIZE = Unsigned(ftp ? v.ftpPiece : v.httpPiece);
    // The authentication flag and the agent are copied whichever protocol the URL has.
    job.HTTPUSEAUTH = v.httpAuth ? 1 : 0;
    job.AGENT = v.agent.toStdString();
    // Set outright, so whatever the prepared record held in these two fields is replaced.
    job.COMMENT.clear();
    job.MFILETIME = 0;
}

void AddWizardPages(CPropertySheetWithLogoDlg& sheet, WizardValues& v, Prompt& prompt) {
    sheet.AddPage(new askurl(sheet, v, prompt), Tr(IDS_WIZ_URL_TITLE));
    sheet.AddPage(new askfile(sheet, v, prompt), Tr(IDS_WIZ_FILE_TITLE));
    sheet.AddPage(new askthread(sheet, v, prompt), Tr(IDS_WIZ_THREADS_TITLE));
    sheet.AddPage(new threadonce(sheet, v, prompt), Tr(IDS_WIZ_PIECE_TITLE));
    sheet.AddPage(new askhelp(sheet, v, prompt), Tr(IDS_WIZ_SPLIT_TITLE));
    sheet.AddPage(new askuser(sheet, v, prompt), Tr(IDS_WIZ_USER_TITLE));
    sheet.AddPage(new askagent(sheet, v, prompt), Tr(IDS_WIZ_AGENT_TITLE));
    sheet.AddPage(new asklast(sheet, v, prompt), Tr(IDS_WIZ_LAST_TITLE));
}

JobId RunWizardCommand(JobListCore& core, Prompt& prompt, QWidget* owner,
                     const std::function<int(CPropertySheetWithLogoDlg&)>& run) {
    // Declared before the sheet, so it is destroyed after the sheet and the pages working on it.
    WizardValues v = WizardPresets(core.settings());
    CPropertySheetWithLogoDlg sheet(Tr(IDS_OPT_CAPTION), owner, 0);
    sheet.SetLogoText(Tr(IDS_APP_NAME));
    sheet.SetWizardMode();
    AddWizardPages(sheet, v, prompt);
    const int result = run ? run(sheet) : sheet.exec();
    if (result != QDialog::Accepted || v.url.isEmpty() || v.localFile.isEmpty()) return {};

    const std::string url = v.url.toStdString();
    if (!IsJobName(url)) {
        prompt.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + url, LoadString(IDS_ERROR));
        return {};
    }
    // The lookup uses the job name derived from the URL, not the typed text, while the message
    // shows the text as typed.
    if (core.allFile().IsKnownJob(JobListCore::JobNameFromUrl(url))) {
        prompt.ShowMessage(LoadString(IDS_SAME_JOB) + "\n\n" + url, LoadString(IDS_ERROR));
        return {};
    }
    // The one way in: the job's name without a password, the existing-file rule over the jobs' files.
    auto job = core.PrepareJobFromUrl(url, "", v.localFile.toStdString());
    if (!job) {
        prompt.ShowMessage(LoadString(IDS_LOCAL_FILE_EXISTS), LoadString(IDS_MESSAGE));
        return {};
    }
    // Must come before the URL's login is applied, because it overwrites the user and password in
    // any case.
    FillFromWizard(*job, v);
    // A login typed into the URL has been taken out of the job's name and its real URL; it is
    // what the server must be sent, so it outranks the pages' user and password.
    JobRecord login;
    // A scratch record receives the login, so only these three fields reach the job. The
    // authentication flag can be switched on here but not off, which keeps a choice made on the
    // pages.
    if (ApplyUrlSetup(login, url, core.settings())) {
        job->USER = login.USER;
        job->PASS = login.PASS;
        if (login.HTTPUSEAUTH) job->HTTPUSEAUTH = 1;
    }
    // The second argument is the inverse of the ONLYADD setting.
    return core.AddJob(*job, !core.settings().ONLYADD);
}

}  // namespace qb
