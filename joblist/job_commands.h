#pragma once
#include <QObject>
#include <QStringList>
#include <functional>

#include <map>
#include <string>

#include "engine/bookmarks.h"
#include "engine/job_request.h"
#include "engine/job_stat.h"

class QAction;
class QDialog;
class QMenu;
class QWidget;

namespace qb {

class CDownloadView;
class JobListCore;
class Prompt;
class ProfileStore;

// The job commands of the list and the bookmarks: Batch, Import, Wizard, Add URLs, Modify, Copy URL,
// Explore, Run, Add to bookmarks, Edit bookmarks and the bookmark items, with their enable rules.
class JobCommands : public QObject {
    Q_OBJECT
public:
    // `action` finds the frame's action of a command id.
    JobCommands(CDownloadView& view, JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* owner,
                std::function<QAction*(uint32_t)> action);
    // Connects the actions; `bookmarkMenu` is the "&Bookmarks" pop-up the items are rebuilt in.
    void Attach(QMenu* bookmarkMenu);
    void UpdateCommandUi();

    void OnBatch();
    void OnImport(const QString& pageUrl = {}, const QString& htmlFile = {});
    void OnWizard();
    void OnAddUrls(const QStringList& urlList, const std::map<std::string, JobRequest>& requests = {});
    void OnModify();
    void OnCopyUrl();
    void OnExplore();
    void OnRunFile();
    void OnAddBookmark();
    void OnEditBookmarks();
    void OnBookmarkItem(uint32_t id);
    void RebuildBookmarkMenu();

    const Bookmarks& bookmarks() const { return bookmarks_; }
    // How files and folders are opened: QDesktopServices by default; tests record instead.
    std::function<bool(const QString& path)> openPath;
    // Runs a dialog modally; tests fill it in and accept it.
    std::function<int(QDialog&)> runDialog;

private:
    int Run(QDialog& d);
    JobId FirstSelected() const;

    CDownloadView& view_;
    JobListCore& core_;
    ProfileStore& store_;
    Prompt& prompt_;
    QWidget* owner_;
    std::function<QAction*(uint32_t)> action_;
    QMenu* bookmarkMenu_ = nullptr;
    Bookmarks bookmarks_;
};

// The first bookmark item's command id; the 16 items follow it.
inline constexpr uint32_t kFirstBookmarkId = 57616;

}  // namespace qb
