#pragma once
#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <memory>

#include "engine/hand_over.h"
#include "engine/job_driver.h"
#include "engine/job_request.h"

class QAction;
class QLabel;
class QMenu;
class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;
class QToolBar;

namespace qb {

class CDownloadView;
class CompletionActions;
class DesktopCompletion;
class DialCommands;
class CDropWnd;
class ClipboardWatcher;
class InstanceChannel;
class JobCommands;
class JobListCore;
class ProfileStore;
class Prompt;
class myrate;
struct ChannelMessage;

// The main window: menus, the job bar, the option bar and the histogram band, the job list, the
// status bar with the sent and received totals, the tray icon and the one-second tick.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The placement from WINDOWX..WINDOWHEIGHT, out-of-range values replaced by the defaults.
    void PlaceWindow();
    // Shows the window; goes on into the tray when it was there at the last close.
    void ShowAtStart();
    // Starts the tick; the view does this at its initial update.
    void StartTimer();
    // The receiving end of the instance channel.
    void AttachChannel(InstanceChannel* channel);
    void HandleChannelMessage(const ChannelMessage& m);

    // --- the tick and the commands, public for the tests and the screenshots ---
    void OnTimer();
    void UpdateCommandUi();
    void OnNewJob();
    // Ctrl+V: the New job dialog with the clipboard's URL in it (empty when it holds none).
    void OnPasteUrl();
    void OnOptions();
    void OnMainWindow();
    // A click or double click on the tray icon; one activation toggles the window once.
    void OnTrayActivated(bool doubleClick);
    void OnToggleBand(int band);
    void OnSelectLanguage();
    void OnTips();
    void OnAbout();
    void OnManual();
    // Catches one URL: the prefilled dialog with DISPLAYNEW, else AddJobFromUrl.
    void CatchOneUrl(const std::string& url, const std::string& comment, const JobRequest& request = {});
    // A link handed over by a click (browser, command line): a job already says so and is
    // queued again unless finished; any other is caught by CatchOneUrl.
    void CatchHandedUrl(const HandedLink& link);
    void RestoreFromTray();
    // Command 32785: opens or closes the drop window.
    void OnDropWindow();
    // Commands 32815 and 32816: invert MYCLIP or MYIE and write it at once.
    void OnCatchClip();
    void OnCatchIe();
    // The end marker of a WM_ADDJOBS hand-over: element 0 the source page, then URL and comment
    // by turns. Hand-over point of the Add URLs dialog: it is shown by whoever listens to
    // addUrlsRequested, then the Add URLs dialog opens with them.
    void OnAddUrls(const QStringList& strings, const std::map<std::string, JobRequest>& requests = {});
    // Brings the window back from the tray, out of any minimised state it was left in.
    void ShowFromTray();

    QAction* action(uint32_t id) const;
    CDownloadView* view() const { return view_; }
    JobCommands* jobCommands() const { return jobCommands_; }
    CDropWnd* dropWindow() const { return dropWnd_.get(); }
    ClipboardWatcher* clipboardWatcher() const { return clipWatcher_; }
    QMenu* trayMenu() const { return trayMenu_; }
    myrate* histogram() const { return histogram_; }
    QLabel* sentPane() const { return sentPane_; }
    QLabel* receivedPane() const { return receivedPane_; }
    QToolBar* band(int i) const { return bands_[i]; }
    bool inTray() const { return inTray_; }
    QTimer* timer() const { return timer_; }
    // The strings of a WM_ADDJOBS hand-over collected so far.
    QStringList pendingUrlList() const;
    // The column widths are not kept when the window closes, so the next start fits them to the
    // headers of the language it then has (the Select language command sets this).
    void ForgetColumnWidths();
    // Set by the Select language command: the next start waits for this one to end.
    bool restartRequested() const { return restart_; }

signals:
    // The collected strings of one WM_ADDJOBS hand-over, for the Add URLs dialog.
    void addUrlsRequested(const QStringList& strings);

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QAction* MakeAction(uint32_t id, uint32_t menuText, bool icon = true);
    void BuildActions();
    void BuildMenus();
    void BuildBars();
    void BuildStatusBar();
    void BuildTray();
    void SaveState();

    JobListCore& core_;
    // The desktop asks about each redirect in the Add new job dialog: the driver hands offers on.
    JobDriver driver_{core_, DriverOptions{.followRedirects = false}};
    ProfileStore& store_;
    Prompt& prompt_;
    CDownloadView* view_;
    JobCommands* jobCommands_ = nullptr;
    myrate* histogram_;
    QLabel* sentPane_ = nullptr;
    QLabel* receivedPane_ = nullptr;
    QToolBar* bands_[3] = {};
    bool showBand_[3] = {true, true, true};
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QMenu* jobPopup_ = nullptr;
    QTimer* timer_;
    QSocketNotifier* channelNotifier_ = nullptr;
    InstanceChannel* channel_ = nullptr;
    std::map<uint32_t, QAction*> actions_;
    HandOverReader handOvers_;
    bool forgetWidths_ = false;  // a page's frames collected until its end marker
    DialCommands* dial_ = nullptr;
    std::unique_ptr<DesktopCompletion> completionHost_;
    std::unique_ptr<CompletionActions> completion_;
    std::unique_ptr<CDropWnd> dropWnd_;
    ClipboardWatcher* clipWatcher_ = nullptr;
    bool inTray_ = false;
    QElapsedTimer lastTrayClick_;
    bool tickBusy_ = false;
    bool restart_ = false;
    uint64_t lastReceived_ = 0, lastSent_ = 0;
};

}  // namespace qb
