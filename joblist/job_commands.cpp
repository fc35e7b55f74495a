#include "joblist/job_commands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QMenu>
#include <QUrl>

#include "engine/job_list_core.h"
#include "engine/job_modify.h"
#include "engine/job_record.h"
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
    bookmarks_.Load(store_);
}

int JobCommands::Run(QDialog& d) { return runDialog ? runDialog(d) : d.exec(); }

int JobCommands::FirstSelected() const {
    for (int r = 0; r < core_.RowCount(); ++r)
        if (core_.row(r).selected) return r;
    return -1;
}

int JobCommands::SelectedCount() const {
    int n = 0;
    for (int r = 0; r < core_.RowCount(); ++r) n += core_.row(r).selected ? 1 : 0;
    return n;
}

void JobCommands::Attach(QMenu* bookmarkMenu) {
    bookmarkMenu_ = bookmarkMenu;
    auto on = [this](uint32_t id, std::function<void()> f) {
        if (QAction* a = action_(id)) connect(a, &QAction::triggered, this, [this, f] {
            view_.SyncSelection();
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
    view_.SyncSelection();
    const int count = SelectedCount(), first = FirstSelected();
    auto set = [this](uint32_t id, bool on) {
        if (QAction* a = action_(id)) a->setEnabled(on);
    };
    set(ID_BATCH, true);
    set(ID_IMPORT, true);
    set(ID_WIZARD, true);
    set(ID_EDITBOOKMARK, true);
    set(ID_MODIFY, count == 1 && !core_.HasJob(first));
    set(ID_COPYURL, count == 1);
    set(ID_EXPLORE, count == 1);
    set(ID_ADDBOOKMARK, count == 1);
    bool finished = false;
    for (int r = 0; r < core_.RowCount() && !finished; ++r)
        finished = core_.row(r).selected && core_.row(r).cells[ColProgress] == "100.0%";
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
    std::function<int(CPropertySheetWithLogoDlg&)> run;
    if (runDialog) run = [this](CPropertySheetWithLogoDlg& sheet) { return runDialog(sheet); };
    RunWizardCommand(core_, prompt_, owner_, run);
}

void JobCommands::OnAddUrls(const QStringList& urlList) {
    CAddUrlsDlg d(core_, urlList, owner_);
    d.raise();
    d.activateWindow();
    Run(d);
    UpdateCommandUi();
}

void JobCommands::OnModify() {
    const int row = FirstSelected();
    if (row < 0 || core_.HasJob(row)) return;
    const std::string name = core_.row(row).cells[ColUrl];
    if (JobHasStarted(store_, name)) {
        uint32_t piece = 0, threads = 0;
        ReadStartedJobValues(store_, name, piece, threads);
        CModifyJobDlg d(piece, threads, prompt_, owner_);
        if (Run(d) != QDialog::Accepted) return;
        ModifyStartedJob(core_, row, d.pieceSize, d.maxThreads);
        return;
    }
    JobModifyFields f = ReadJobFields(store_, name);
    const DownloadSettings& s = core_.settings();
    CAddJobDlg d(s, &core_, prompt_, owner_);
    d.url = QString::fromStdString(f.url);
    d.realUrl = QString::fromStdString(f.realUrl);
    d.defaultFolder = QString::fromStdString(s.PATH);
    d.suffixList = QString::fromStdString(s.SURFIX);
    d.folderList = QString::fromStdString(s.FOLDER);
    d.localFile = QString::fromStdString(f.localFile);
    d.comment = QString::fromStdString(f.comment);
    d.maxThreads = f.maxThreads;
    d.pieceSize = f.pieceSize;
    d.user = QString::fromStdString(f.user);
    d.password = QString::fromStdString(f.password);
    d.httpAuth = f.httpAuth;
    d.useFileTime = f.fileTime;
    d.createLog = f.log;
    d.pasv = f.pasv;
    d.useList = f.useList;
    d.splitting = f.split;
    d.minSplit = f.minSplit;
    d.agent = QString::fromStdString(f.agent);
    d.request = f.request;
    if (Run(d) != QDialog::Accepted) return;
    f.request = d.request;
    f.url = d.url.toStdString();
    f.realUrl = d.realUrl.toStdString();
    f.localFile = d.localFile.toStdString();
    f.comment = d.comment.toStdString();
    f.maxThreads = d.maxThreads;
    f.pieceSize = d.pieceSize;
    f.user = d.user.toStdString();
    f.password = d.password.toStdString();
    f.agent = d.agent.toStdString();
    f.httpAuth = d.httpAuth;
    f.fileTime = d.useFileTime;
    f.log = d.createLog;
    f.pasv = d.pasv;
    f.useList = d.useList;
    f.split = d.splitting;
    f.minSplit = d.minSplit;
    switch (ModifyNewJob(core_, row, f)) {
    case ModifyResult::SameName: prompt_.ShowMessage(LoadString(IDS_SAME_JOB), LoadString(IDS_ERROR)); break;
    case ModifyResult::BadUrl:
        prompt_.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + f.url, LoadString(IDS_ERROR));
        break;
    default: break;
    }
}

void JobCommands::OnCopyUrl() {
    const int row = FirstSelected();
    if (row < 0) return;
    // The URL of an existing row: the clipboard catcher finds it known and adds nothing.
    QApplication::clipboard()->setText(QString::fromStdString(core_.row(row).cells[ColUrl]));
}

void JobCommands::OnExplore() {
    const int row = FirstSelected();
    if (row < 0) return;
    const std::string local = store_.GetProfileString(core_.row(row).cells[ColUrl], job_key::LOCALFILE, "");
    const size_t slash = local.rfind('/');
    if (slash == std::string::npos) return;
    const QString folder = QString::fromStdString(slash == 0 ? std::string("/") : local.substr(0, slash));
    if (openPath) openPath(folder);
    else QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void JobCommands::OnRunFile() {
    for (int r = 0; r < core_.RowCount(); ++r) {
        const auto& row = core_.row(r);
        if (!row.selected || row.cells[ColProgress] != "100.0%") continue;
        // Only a file of exactly the job's length: a partial one still carries its block map.
        const QString path = QString::fromStdString(row.cells[ColLocalFile]);
        const int64_t length = store_.GetProfileInt64(row.cells[ColUrl], job_key::LENGTH, 0);
        QFileInfo info(path);
        if (row.hasJob || !info.isFile() || (length > 0 && info.size() != length)) continue;
        if (openPath) openPath(path);
        else QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

void JobCommands::OnAddBookmark() {
    const int row = FirstSelected();
    if (row < 0) return;
    const QString url = QString::fromStdString(core_.row(row).cells[ColUrl]);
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
    if (runDialog) d.runEntry = [this](CAddBookmarkDlg& e) { return runDialog(e); };
    if (Run(d) != QDialog::Accepted) return;
    bookmarks_.SetEntries(d.names(), d.urls());
    bookmarks_.Save(store_);
    RebuildBookmarkMenu();
}

void JobCommands::OnBookmarkItem(uint32_t id) {
    std::string url;
    if (id < kFirstBookmarkId || !bookmarks_.UrlAt(id - kFirstBookmarkId, url)) return;
    core_.AddJobFromUrl(url, "");
    UpdateCommandUi();
}

void JobCommands::RebuildBookmarkMenu() {
    if (!bookmarkMenu_) return;
    for (QAction* a : bookmarkMenu_->actions()) {
        uint32_t id = a->data().toUInt();
        if (id >= kFirstBookmarkId && id < kFirstBookmarkId + Bookmarks::kMenuItems) {
            bookmarkMenu_->removeAction(a);
            a->deleteLater();
        }
    }
    uint32_t id = kFirstBookmarkId;
    for (const auto& name : bookmarks_.MenuNames()) {
        QString text = QString::fromStdString(name);
        auto* a = bookmarkMenu_->addAction(text.replace('&', "&&"));
        a->setData(id);
        a->setObjectName(QString::number(id));
        a->setStatusTip(Tr(IDS_DOWNLOAD_URL));
        connect(a, &QAction::triggered, this, [this, id] { OnBookmarkItem(id); });
        ++id;
    }
}

}  // namespace qb
