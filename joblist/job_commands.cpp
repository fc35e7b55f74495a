/*
 * Carries out the job list's menu commands and keeps their actions enabled or disabled to suit the
 * selection. Attach wires each action to its handler and refreshes the enable states after the
 * handler returns. The handlers take their jobs from the view's selection, read job data through
 * the core or the profile store, and put their dialogs through Run so that a caller can replace
 * modal execution. Bookmarks are held in memory: an accepted edit changes them, saves them to the
 * store and rebuilds the menu, in that order.
 */
#include "joblist/job_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include "engine/job_cells.h"
#include "engine/job_list_core.h"
#include "engine/job_modify.h"
#include "engine/job_record.h"
#include "engine/job_request.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "gui/ui_common.h"
#include "joblist/add_urls_dlg.h"
#include "joblist/batch_jobs_dlg.h"
#include "joblist/bookmark_dlgs.h"
#include "joblist/download_view.h"
#include "joblist/import_url_dlg.h"
#include "joblist/job_wizard.h"
#include "joblist/modify_job_dlg.h"
#include "options/add_job_dlg.h"
#include "options/property_sheet_logo.h"

namespace qb {

JobCommands::JobCommands(CDownloadView& view, JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* owner,
                         std::function<QAction*(uint32_t)> action)
    : QObject(owner), view_(view), core_(core), store_(store), prompt_(prompt), owner_(owner), action_(std::move(action)) {
    // Loaded here so that the entries are ready when Attach first builds the menu.
    bookmarks_.Load(store_);
}

int JobCommands::Run(QDialog& d) { return runDialog ? runDialog(d) : d.exec(); }

// With nothing selected this returns an empty id, which the handlers test before asking the core
// for the job's data.
JobId JobCommands::FirstSelected() const {
    const auto ids = view_.SelectedJobs();
    return ids.empty() ? JobId() : ids.front();
}

namespace {
// A job whose file is whole, as its Progress shows it.
bool ShownWhole(const JobStat& st) { return FormatJobCell(st, ColProgress) == "100.0%"; }
}  // namespace

void JobCommands::Attach(QMenu* bookmarkMenu) {
    bookmarkMenu_ = bookmarkMenu;
    // The handler is captured by value because the parameter is gone by the time the action fires.
    // A command id for which the frame has no action is skipped.
    auto on = [this](uint32_t id, std::function<void()> f) {
        if (QAction* a = action_(id)) connect(a, &QAction::triggered, this, [this, f] {
            f();
            UpdateCommandUi();
        });
    };
    on(ID_BATCH, [this] { OnBatch(); });
    on(ID_IMPORT, [this] { OnImport(); });
    on(ID_WIZARD, [this] { OnWizard(); });
    on(ID_MODIFY, [this] { OnModify(); });
    on(ID_COPYURL, [this] { OnCopyUrl(); });
    on(ID_EXPLORE, [this] { OnExplore(); });
    on(ID_RUNFILE, [this] { OnRunFile(); });
    on(ID_ADDBOOKMARK, [this] { OnAddBookmark(); });
    on(ID_EDITBOOKMARK, [this] { OnEditBookmarks(); });
    RebuildBookmarkMenu();
    UpdateCommandUi();
}

void JobCommands::UpdateCommandUi() {
    const std::vector<JobId> selected = view_.SelectedJobs();
    const size_t count = selected.size();
    auto set = [this](uint32_t id, bool on) {
        if (QAction* a = action_(id)) a->setEnabled(on);
    };
    set(ID_BATCH, true);
    set(ID_IMPORT, true);
    set(ID_WIZARD, true);
    set(ID_EDITBOOKMARK, true);
    set(ID_MODIFY, count == 1 && !core_.HasJob(selected.front()));
    set(ID_COPYURL, count == 1);
    set(ID_EXPLORE, count == 1);
    set(ID_ADDBOOKMARK, count == 1);
    // One finished job in the selection is enough to enable Run, so the loop stops at the first.
    // OnRunFile later passes over the others itself.
    bool finished = false;
    for (size_t i = 0; i < count && !finished; ++i) finished = ShownWhole(*core_.Stat(selected[i]));
    set(ID_RUNFILE, finished);
}

void JobCommands::OnBatch() {
    CBatchJobsDlg d(core_, prompt_, owner_);
    Run(d);
}

void JobCommands::OnImport(const QString& pageUrl, const QString& htmlFile) {
    CImportUrlDlg d(core_, pageUrl, htmlFile, owner_);
    Run(d);
}

void JobCommands::OnWizard() {
    // Left empty when no replacement is set, which makes RunWizardCommand call the sheet's own
    // exec().
    std::function<int(CPropertySheetWithLogoDlg&)> run;
    if (runDialog) run = [this](CPropertySheetWithLogoDlg& sheet) { return runDialog(sheet); };
    RunWizardCommand(core_, prompt_, owner_, run);
}

void JobCommands::OnAddUrls(const QStringList& urlList, const std::map<std::string, JobRequest>& requests) {
    CAddUrlsDlg d(core_, urlList, requests, owner_);
    d.raise();
    d.activateWindow();
    Run(d);
    // Attach does not connect this command, so the refresh that its wrapper gives the others has
    // to be made here.
    UpdateCommandUi();
}

void JobCommands::OnModify() {
    const JobId id = FirstSelected();
    // The same condition disables the action in UpdateCommandUi. It is repeated because this
    // public method can also be called directly.
    if (!id || core_.HasJob(id)) return;
    const std::string name = core_.Stat(id)->url;
    // A started job gets the small dialog with piece size and thread count only. Any other job
    // gets the full job dialog, filled from its stored record.
    if (JobHasStarted(store_, name)) {
        uint32_t piece = 0, threads = 0;
        ReadStartedJobValues(store_, name, piece, threads);
        CModifyJobDlg d(piece, threads, prompt_, owner_);
        d.ShowCookies(CookieCount(store_.Get(name, job_key::COOKIE)));
        if (Run(d) != QDialog::Accepted) return;
        ModifyStartedJob(core_, id, d.pieceSize, d.maxThreads);
        // The dialog only records the wish to drop the cookies. They are deleted here, after OK,
        // so a cancelled dialog leaves them in the store.
        if (d.dropCookies) store_.DeleteKey(name, job_key::COOKIE);
        return;
    }
    // The record is read whole and then edited in place, so a field that the dialog does not carry
    // reaches ModifyNewJob with its stored value.
    JobRecord f = ReadJobRecord(store_, name);
    const DownloadSettings& s = core_.settings();
    CAddJobDlg d(s, &core_, prompt_, owner_);
    d.url = QString::fromStdString(f.URLNAME);
    d.realUrl = QString::fromStdString(f.REALURLNAME);
    // The default folder, suffix list and folder list come from the settings, not from the job,
    // and are not copied back afterwards.
    d.defaultFolder = QString::fromStdString(s.PATH);
    d.suffixList = QString::fromStdString(s.SURFIX);
    d.folderList = QString::fromStdString(s.FOLDER);
    d.localFile = QString::fromStdString(f.LOCALFILE);
    d.comment = QString::fromStdString(f.COMMENT);
    d.maxThreads = f.MAXNUM;
    d.pieceSize = f.THREADSIZE;
    d.user = QString::fromStdString(f.USER);
    d.password = QString::fromStdString(f.PASS);
    d.httpAuth = f.HTTPUSEAUTH;
    d.useFileTime = f.MFILETIME;
    d.createLog = f.LOG;
    d.pasv = f.PASV;
    d.useList = f.USELIST;
    d.splitting = f.PART;
    d.minSplit = f.PARTSIZE;
    d.agent = QString::fromStdString(f.AGENT);
    d.request = RequestOfRecord(f);
    d.limitRate = f.LIMITRATE;
    d.checksum = QString::fromStdString(f.CHECKSUM);
    if (Run(d) != QDialog::Accepted) return;
    // The request is applied first, so the assignments below have the last word on any field that
    // both set.
    ApplyRequest(f, d.request);
    f.LIMITRATE = d.limitRate;
    f.CHECKSUM = d.checksum.toStdString();
    f.URLNAME = d.url.toStdString();
    f.REALURLNAME = d.realUrl.toStdString();
    f.LOCALFILE = d.localFile.toStdString();
    f.COMMENT = d.comment.toStdString();
    f.MAXNUM = d.maxThreads;
    f.THREADSIZE = d.pieceSize;
    f.USER = d.user.toStdString();
    f.PASS = d.password.toStdString();
    f.AGENT = d.agent.toStdString();
    f.HTTPUSEAUTH = d.httpAuth;
    f.MFILETIME = d.useFileTime;
    f.LOG = d.createLog;
    f.PASV = d.pasv;
    f.USELIST = d.useList;
    f.PART = d.splitting;
    f.PARTSIZE = d.minSplit;
    // A refused change is reported and the dialog is already closed, so the user has to start the
    // command again to correct it.
    switch (ModifyNewJob(core_, id, f)) {
    case ModifyResult::SameName: prompt_.ShowMessage(LoadString(IDS_SAME_JOB), LoadString(IDS_ERROR)); break;
    case ModifyResult::BadUrl:
        prompt_.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + f.URLNAME, LoadString(IDS_ERROR));
        break;
    default: break;
    }
}

void JobCommands::OnCopyUrl() {
    const JobId id = FirstSelected();
    if (!id) return;
    // The URL of an existing job: the clipboard catcher finds it known and adds nothing.
    QApplication::clipboard()->setText(QString::fromStdString(core_.Stat(id)->url));
}

void JobCommands::OnExplore() {
    const JobId id = FirstSelected();
    if (!id) return;
    const std::string local = store_.Get(core_.Stat(id)->url, job_key::LOCALFILE);
    // The folder is everything before the last slash: "/data/a.zip" gives "/data". For "/a.zip"
    // that part would be empty, so the root is used. A path without a slash names no folder and
    // opens nothing.
    const size_t slash = local.rfind('/');
    if (slash == std::string::npos) return;
    const QString folder = QString::fromStdString(slash == 0 ? std::string("/") : local.substr(0, slash));
    if (openPath) openPath(folder);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void JobCommands::OnRunFile() {
    for (const JobId& id : view_.SelectedJobs()) {
        // Copied, so the rest of the pass does not depend on the pointer the core returned.
        const JobStat st = *core_.Stat(id);
        if (!ShownWhole(st)) continue;
        // Only a file of exactly the job's length: a partial one still carries its block map.
        const QString path = QString::fromStdString(st.localFile);
        const int64_t length = store_.Get(st.url, job_key::LENGTH);
        QFileInfo info(path);
        // A stored length of zero or less cannot be compared, so the size test is skipped and the
        // other conditions decide. A job that fails here is passed over silently and the loop goes
        // on to the next.
        if (st.held || !info.isFile() || (length > 0 && info.size() != length)) continue;
        if (openPath) openPath(path);
        else QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

void JobCommands::OnAddBookmark() {
    const JobId id = FirstSelected();
    if (!id) return;
    const QString url = QString::fromStdString(core_.Stat(id)->url);
    // The URL serves as the proposed name as well as the address.
    CAddBookmarkDlg d(url, url, owner_);
    if (Run(d) != QDialog::Accepted) return;
    bookmarks_.Append(d.name().toStdString(), d.url().toStdString());
    bookmarks_.Save(store_);
    RebuildBookmarkMenu();
}

void JobCommands::OnEditBookmarks() {
    std::vector<std::string> names, urls;
    bookmarks_.Entries(names, urls);
    CEditBookmarksDlg d(names, urls, owner_);
    // The editor opens its own entry dialog, so the replacement has to be passed down for that one
    // to be run the same way.
    if (runDialog) d.runEntry = [this](CAddBookmarkDlg& e) { return runDialog(e); };
    if (Run(d) != QDialog::Accepted) return;
    bookmarks_.SetEntries(d.names(), d.urls());
    bookmarks_.Save(store_);
    RebuildBookmarkMenu();
}

void JobCommands::OnBookmarkItem(uint32_t id) {
    std::string url;
    // Menu ids map to positions by subtraction: 57618 is position 2. The lower bound is tested
    // first because the subtraction is unsigned and would wrap to a huge position for a smaller
    // id.
    if (id < kFirstBookmarkId || !bookmarks_.UrlAt(id - kFirstBookmarkId, url)) return;
    core_.AddJobFromUrl(url, "");
    UpdateCommandUi();
}

void JobCommands::RebuildBookmarkMenu() {
    if (!bookmarkMenu_) return;
    // actions() returns a list of its own, so removing entries from the menu does not disturb the
    // loop. Only actions whose data lies in the bookmark range are removed; one without data reads
    // as 0 and stays.
    for (QAction* a : bookmarkMenu_->actions()) {
        uint32_t id = a->data().toUInt();
        if (id >= kFirstBookmarkId && id < kFirstBookmarkId + Bookmarks::kMenuItems) {
            bookmarkMenu_->removeAction(a);
            // Removal takes the action out of the menu at once, while its destruction waits for
            // the event loop.
            a->deleteLater();
        }
    }
    uint32_t id = kFirstBookmarkId;
    for (const auto& name : bookmarks_.MenuNames()) {
        QString text = QString::fromStdString(name);
        // Qt takes a single ampersand in an action's text as a shortcut mark, so it is doubled:
        // "A&B" becomes "A&&B" and is shown as "A&B".
        auto* a = bookmarkMenu_->addAction(text.replace('&', "&&"));
        a->setData(id);
        a->setObjectName(QString::number(id));
        a->setStatusTip(Tr(IDS_DOWNLOAD_URL));
        // The id is captured by value, since the variable moves on to the next item right after.
        connect(a, &QAction::triggered, this, [this, id] { OnBookmarkItem(id); });
        ++id;
    }
}

}  // namespace qb
