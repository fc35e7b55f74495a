/*
 * Runs the main window: it builds one shared set of commands, wires them to the download view, the
 * core and the dialogs, and hangs them in menus, toolbars and the tray menu. A one-second timer
 * drives the engine and feeds the rate panes, while links from the clipboard, the drop window and
 * other processes end in CatchOneUrl() or the Add URLs dialog. UpdateCommandUi() brings the
 * command states back in line with the core and the view. The flags inTray_ and showBand_ hold the
 * window's state until closeEvent() has SaveState() write it.
 */
#include "shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "engine/completion_actions.h"
#include "engine/job_columns.h"
#include "engine/job_list_core.h"
#include "engine/network_dial_up.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "engine/engine.h"
#include "joblist/download_view.h"
#include "joblist/job_commands.h"
#include "joblist/new_job_command.h"
#include "options/options_sheet.h"
#include "platform/instance_channel.h"
#include "quillaby_version.h"
#include "shell/about_dlg.h"
#include "shell/clipboard_watcher.h"
#include "shell/drop_window.h"
#include "engine/url_catch.h"
#include <cstdio>
#include "gui/ui_common.h"
#include "quillaby_version.h"
#include "shell/app_paths.h"
#include "shell/desktop_completion.h"
#include "shell/dial_commands.h"
#include "shell/rate_histogram.h"
#include "shell/rate_text.h"
#include "shell/select_version_dlg.h"
#include "shell/tips_dlg.h"
#include "shell/toolbar_icons.h"

namespace qb {
namespace {
// The window title and tray tip: the caption with the project's one version.
QString CaptionText() { return QString::fromStdString(FormatString(LoadString(IDS_CAPTION), {QUILLABY_VERSION})); }


// The index is shared with bands_, showBand_ and OnToggleBand(): 0 is the job bar, 1 the option
// bar, 2 the histogram bar. A new order here would load and save the flags under the wrong keys.
const IntKey kBandKeys[3] = {main_key::SHOWBAR, main_key::SHOWBAR1, main_key::SHOWBAR2};
constexpr int kMinimumWidth = 580;

// One line in the program's log for a hand-over that was not taken.
void LogDropped(const std::string& what) {
    std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_HANDOVER_DROPPED), {what}).c_str());
}

}  // namespace

// The order of the steps matters. The view and the actions come before JobCommands, which gets
// both; JobCommands comes before BuildMenus(), which attaches it to the bookmark menu; the
// histogram exists before BuildBars() puts it in a band. main.cpp then fills the view, initialises
// the core, and only after that starts the timer and shows the window.
CMainFrame::CMainFrame(JobListCore& core, ProfileStore& store, Prompt& prompt, QWidget* parent)
    : QMainWindow(parent), core_(core), store_(store), prompt_(prompt), timer_(new QTimer(this)) {
    setObjectName("CMainFrame");
    setWindowIcon(AppIcon());
    setMinimumWidth(kMinimumWidth);
    // The dial-up library is loaded first, as the frame comes up; the view adopts a line with it.
    core_.SetDialUp(std::make_unique<NetworkDialUp>());
    dial_ = new DialCommands(core_, store_, this);
    completionHost_ = std::make_unique<DesktopCompletion>(this, core_.sound());
    // The completion actions keep working through the host made one line above, and the core is
    // given only a plain pointer to them. The frame owns both, so the destructor has to take that
    // pointer back.
    completion_ = std::make_unique<CompletionActions>(core_, *completionHost_);
    core_.SetCompletionActions(completion_.get());
    histogram_ = new myrate(this);
    // The histogram's colours and scale follow the settings each time they load.
    core_.SetSettingsLoadedHandler([this](const DownloadSettings& s) {
        histogram_->SetValues(s.BACKCOLOR, s.FRONTCOLOR, s.WRITECOLOR, s.MAXRATE);
    });
    view_ = new CDownloadView(core_, store_, this);
    setCentralWidget(view_);
    BuildActions();
    // The lookup is passed as a callback, so JobCommands reaches the frame's actions by id without
    // owning them.
    jobCommands_ = new JobCommands(*view_, core_, store_, prompt_, this, [this](uint32_t id) { return action(id); });
    completionHost_->openLinks = [this](const QString& pageUrl, const QString& htmlFile) {
        jobCommands_->OnImport(pageUrl, htmlFile);
        UpdateCommandUi();
    };
    BuildMenus();
    BuildBars();
    BuildStatusBar();
    setWindowTitle(CaptionText());
    BuildTray();
    // Only the flag is restored here. ShowAtStart() decides later whether the window is left
    // hidden or shown minimised.
    inTray_ = store_.Get(kMainSection, main_key::ISTRAY) != 0;

    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CMainFrame::OnTimer);
    // Engine threads post to the core; the hook runs on them and only re-posts to this thread.
    driver_.SetWake([this] {
        QMetaObject::invokeMethod(this, [this] {
            driver_.Drain();
            UpdateCommandUi();
        }, Qt::QueuedConnection);
    });
    driver_.SetCommandHandler([this](uint32_t id) {
        // The commands are posted with a zero timer and not run in place. A dialog opened directly
        // from inside driver_.Tick() would keep OnTimer() from returning, with tickBusy_ still
        // set, and the ticks would stop until the dialog closed.
        if (id == ID_NEWJOB) QTimer::singleShot(0, this, &CMainFrame::OnNewJob);
        // CanDial() is asked when the posted call runs, not when it is posted, because the line
        // may have changed state in between. The hang-up below does the same.
        if (id == ID_DIAL) QTimer::singleShot(0, this, [this] { if (dial_->CanDial()) { dial_->OnDial(); UpdateCommandUi(); } });
        if (id == ID_HANGUP) QTimer::singleShot(0, this, [this] { if (dial_->CanHangup()) { dial_->OnHangup(); UpdateCommandUi(); } });
        // DIALTIME has come: the countdown first.
        if (id == ID_TIMED_HANGUP) QTimer::singleShot(0, this, [this] { dial_->OnForcedHangup(); UpdateCommandUi(); });
    });
    driver_.SetEndedHandler([this](const JobEnd& end) {
        // Beyond the old program: a hidden window still tells of a finished or failed job.
        if (isVisible() || !core_.settings().NOTIFYHIDDEN) return;
        // A job that was stopped without finishing raises no notice; other unfinished ends are
        // reported as failures.
        if (!end.finished && end.stat.status == JobStatus::Stopped) return;
        NotifyJobEnded(QString::fromStdString(end.stat.url), end.finished);
    });
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMainFrame::UpdateCommandUi);
    connect(view_->model(), &QAbstractItemModel::rowsInserted, this, &CMainFrame::UpdateCommandUi);
    connect(view_->model(), &QAbstractItemModel::rowsRemoved, this, &CMainFrame::UpdateCommandUi);
    // The totals so far become the baseline. Without it the first tick would take the whole total
    // for one second's traffic and draw a false peak in the histogram.
    lastReceived_ = engine::TotalReceived();
    lastSent_ = engine::TotalSent();
    clipWatcher_ = new ClipboardWatcher(core_, [this](const std::string& url, const std::string& comment) {
        CatchOneUrl(url, comment);
    }, this);
}

// The core is created before the frame in main.cpp and outlives it. The handlers capture this
// frame, and the completion actions belong to it, so they are all detached here before the members
// go; a later call from the core would otherwise reach a destroyed object.
CMainFrame::~CMainFrame() {
    dropWnd_.reset();
    driver_.SetWake({});
    driver_.SetCommandHandler({});
    driver_.SetEndedHandler({});
    core_.SetCompletionActions(nullptr);
    core_.SetSettingsLoadedHandler({});
}

// Gives null for an id that MakeAction() has not registered. The callers in this file use the
// result unchecked, so a command has to be added in BuildActions() before a menu, a bar or
// UpdateCommandUi() names it.
QAction* CMainFrame::action(uint32_t id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

// Creates the action, owned by the frame, and registers it under its id. With menuText 0 the
// command has no menu text of its own and takes its prompt as its name.
QAction* CMainFrame::MakeAction(uint32_t id, uint32_t menuText, bool icon) {
    QString text = menuText ? Tr(menuText) : PromptText(id);
    // Menu texts may carry a shortcut after a tab, and only the part before it is kept:
    // "&New\tIns" becomes "&New". The real shortcut is set on the action, and Qt shows it in the
    // menu itself.
    text = text.section('\t', 0, 0);
    auto* a = new QAction(text, this);
    a->setObjectName(QString::number(id));
    a->setData(id);
    a->setStatusTip(PromptText(id));
    a->setToolTip(TooltipText(id));
    if (icon) a->setIcon(CommandIcon(id));
    actions_[id] = a;
    return a;
}

void CMainFrame::BuildActions() {
    MakeAction(ID_APP_EXIT, IDS_MENU_EXIT, false);
    MakeAction(ID_NEWJOB, IDS_MENU_NEW_INS)->setShortcut(QKeySequence(Qt::Key_Insert));
    MakeAction(ID_START, IDS_MENU_CONTINUE);
    MakeAction(ID_STOP, IDS_MENU_STOP);
    MakeAction(ID_DELETE, IDS_MENU_DELETE)->setShortcut(QKeySequence(Qt::Key_Delete));
    MakeAction(ID_MODIFY, IDS_MENU_MODIFY);
    MakeAction(ID_COPYURL, IDS_MENU_COPYURL);
    MakeAction(ID_ADDBOOKMARK, IDS_MENU_ADDBOOKMARK);
    MakeAction(ID_EXPLORE, IDS_MENU_EXPLORE);
    MakeAction(ID_RUNFILE, IDS_MENU_RUN);
    MakeAction(ID_EDITBOOKMARK, IDS_MENU_EDIT, false);
    MakeAction(ID_JOBBAR, IDS_MENU_JOBBAR, false)->setCheckable(true);
    MakeAction(ID_OPTIONBAR, IDS_MENU_OPTIONBAR, false)->setCheckable(true);
    MakeAction(ID_HISTOGRAMBAR, IDS_MENU_HISTOGRAMBAR, false)->setCheckable(true);
    MakeAction(ID_VIEW_STATUS_BAR, IDS_MENU_STATUSBAR, false)->setCheckable(true);
    MakeAction(ID_DROPWINDOW, IDS_MENU_DROPWINDOW)->setCheckable(true);
    MakeAction(ID_OPTIONS, IDS_MENU_OPTIONS);
    MakeAction(ID_HELP_TIPS, IDS_MENU_TIPS, false);
    MakeAction(ID_MANUAL, IDS_MENU_MANUAL, false);
    MakeAction(ID_APP_ABOUT, IDS_MENU_ABOUT);
    MakeAction(ID_MAINWINDOW, IDS_MENU_MAINWINDOW, false);
    for (uint32_t id : {ID_BATCH, ID_IMPORT, ID_WIZARD, ID_STARTALL, ID_STOPALL, ID_CATCHCLIP, ID_CATCHIE,
                        ID_SCHEDULE, ID_AUTOSHUTDOWN, ID_SELECTLANGUAGE, ID_AUTODIAL, ID_AUTOHANGUP,
                        ID_DIAL, ID_HANGUP})
        MakeAction(id, 0);
    // These commands are switches. The mark a click puts on them is provisional, since
    // UpdateCommandUi() sets it again from the settings.
    for (uint32_t id : {ID_CATCHCLIP, ID_CATCHIE, ID_SCHEDULE, ID_AUTOSHUTDOWN, ID_AUTODIAL, ID_AUTOHANGUP})
        action(id)->setCheckable(true);
    // "&New" of the tray menu and the list's pop-up is the same command as "&New\tIns".
    action(ID_NEWJOB)->setIconText(Tr(IDS_MENU_NEW));
    // Beside Ins and Del, the keys a desktop user reaches for; none of them is taken otherwise.
    action(ID_NEWJOB)->setShortcuts({QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)});
    action(ID_APP_EXIT)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    action(ID_MANUAL)->setShortcut(QKeySequence(Qt::Key_F1));
    action(ID_OPTIONS)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // This action stands in no menu or bar, so addAction() on the frame is what makes its shortcut
    // work.
    auto* paste = new QAction(this);
    paste->setObjectName("pasteUrl");
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    addAction(paste);
    connect(paste, &QAction::triggered, this, &CMainFrame::OnPasteUrl);

    // Leaving goes through close(), so closeEvent() can still refuse it or ask first.
    connect(action(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
    connect(action(ID_NEWJOB), &QAction::triggered, this, &CMainFrame::OnNewJob);
    // Binds a command to a member function of the view and refreshes the command states
    // afterwards, as starting or deleting jobs changes what may be done next.
    auto command = [this](uint32_t id, void (CDownloadView::*f)()) {
        connect(action(id), &QAction::triggered, this, [this, f] {
            (view_->*f)();
            UpdateCommandUi();
        });
    };
    command(ID_START, &CDownloadView::OnStart);
    command(ID_STOP, &CDownloadView::OnStop);
    command(ID_DELETE, &CDownloadView::OnDelete);
    command(ID_STARTALL, &CDownloadView::OnStartAll);
    command(ID_STOPALL, &CDownloadView::OnStopAll);
    connect(action(ID_SCHEDULE), &QAction::triggered, this, [this] {
        core_.OnSchedule();
        UpdateCommandUi();
    });
    connect(action(ID_JOBBAR), &QAction::triggered, this, [this] { OnToggleBand(0); });
    connect(action(ID_OPTIONBAR), &QAction::triggered, this, [this] { OnToggleBand(1); });
    connect(action(ID_HISTOGRAMBAR), &QAction::triggered, this, [this] { OnToggleBand(2); });
    connect(action(ID_VIEW_STATUS_BAR), &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    connect(action(ID_OPTIONS), &QAction::triggered, this, &CMainFrame::OnOptions);
    connect(action(ID_HELP_TIPS), &QAction::triggered, this, &CMainFrame::OnTips);
    connect(action(ID_MANUAL), &QAction::triggered, this, &CMainFrame::OnManual);
    connect(action(ID_APP_ABOUT), &QAction::triggered, this, &CMainFrame::OnAbout);
    connect(action(ID_MAINWINDOW), &QAction::triggered, this, &CMainFrame::OnMainWindow);
    connect(action(ID_SELECTLANGUAGE), &QAction::triggered, this, &CMainFrame::OnSelectLanguage);
    connect(action(ID_DIAL), &QAction::triggered, this, [this] {
        dial_->OnDial();
        UpdateCommandUi();
    });
    connect(action(ID_HANGUP), &QAction::triggered, this, [this] {
        dial_->OnHangup();
        UpdateCommandUi();
    });
    // The lambda copies the key and the member pointer, and reads the setting at the time of the
    // click. Capturing the value here would hand Toggle() the state the setting had when the
    // window was built.
    auto toggle = [this](uint32_t id, const IntKey& key, uint32_t DownloadSettings::*field) {
        connect(action(id), &QAction::triggered, this, [this, key, field] {
            dial_->Toggle(key, core_.settings().*field);
            UpdateCommandUi();
        });
    };
    toggle(ID_AUTODIAL, main_key::USEAUTODIAL, &DownloadSettings::USEAUTODIAL);
    toggle(ID_AUTOHANGUP, main_key::USEAUTOHANGUP, &DownloadSettings::USEAUTOHANGUP);
    toggle(ID_AUTOSHUTDOWN, main_key::AUTOSHUTDOWN, &DownloadSettings::AUTOSHUTDOWN);
    connect(action(ID_DROPWINDOW), &QAction::triggered, this, &CMainFrame::OnDropWindow);
    connect(action(ID_CATCHCLIP), &QAction::triggered, this, &CMainFrame::OnCatchClip);
    connect(action(ID_CATCHIE), &QAction::triggered, this, &CMainFrame::OnCatchIe);
    for (uint32_t id : {ID_DROPWINDOW, ID_CATCHCLIP, ID_CATCHIE}) action(id)->setCheckable(true);
}

void CMainFrame::BuildMenus() {
    QMenu* file = menuBar()->addMenu(Tr(IDS_MENU_FILE));
    file->addAction(action(ID_APP_EXIT));
    QMenu* job = menuBar()->addMenu(Tr(IDS_MENU_JOB));
    for (uint32_t id : {ID_NEWJOB, ID_START, ID_STOP, ID_DELETE, ID_MODIFY, ID_COPYURL,
                        ID_ADDBOOKMARK, ID_EXPLORE, ID_RUNFILE})
        job->addAction(action(id));
    QMenu* bookmarks = menuBar()->addMenu(Tr(IDS_MENU_BOOKMARKS));
    // The bookmark menu's "&Add" is the same command as the job menu's "Add to bookmarks".
    auto* addBookmark = bookmarks->addAction(Tr(IDS_MENU_ADD));
    // The entry is a second action that mirrors the shared one: it begins disabled, follows
    // enabledChanged, and passes its clicks on with trigger(), which does nothing while the target
    // is disabled.
    addBookmark->setEnabled(false);
    addBookmark->setStatusTip(PromptText(ID_ADDBOOKMARK));
    connect(action(ID_ADDBOOKMARK), &QAction::enabledChanged, addBookmark, &QAction::setEnabled);
    connect(addBookmark, &QAction::triggered, action(ID_ADDBOOKMARK), &QAction::trigger);
    bookmarks->addAction(action(ID_EDITBOOKMARK));
    bookmarks->addSeparator();
    jobCommands_->Attach(bookmarks);
    QMenu* options = menuBar()->addMenu(Tr(IDS_MENU_OPTIONS));
    for (uint32_t id : {ID_JOBBAR, ID_OPTIONBAR, ID_HISTOGRAMBAR, ID_VIEW_STATUS_BAR, ID_DROPWINDOW, ID_OPTIONS})
        options->addAction(action(id));
    QMenu* help = menuBar()->addMenu(Tr(IDS_MENU_HELP));
    for (uint32_t id : {ID_HELP_TIPS, ID_MANUAL, ID_APP_ABOUT}) help->addAction(action(id));
    // The states are refreshed just before a menu opens, so it does not show what was true at the
    // last tick.
    for (QMenu* m : {file, job, bookmarks, options, help})
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);

    // The list's pop-up ("JOB").
    jobPopup_ = new QMenu(this);
    jobPopup_->setObjectName("JOB");
    auto* newItem = jobPopup_->addAction(Tr(IDS_MENU_NEW));
    connect(newItem, &QAction::triggered, this, &CMainFrame::OnNewJob);
    jobPopup_->addSeparator();
    for (uint32_t id : {ID_START, ID_STOP, ID_DELETE, ID_MODIFY}) jobPopup_->addAction(action(id));
    jobPopup_->addSeparator();
    for (uint32_t id : {ID_COPYURL, ID_ADDBOOKMARK, ID_EXPLORE, ID_RUNFILE}) jobPopup_->addAction(action(id));
    connect(jobPopup_, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUi);
    view_->SetContextMenu(jobPopup_);
}

void CMainFrame::BuildBars() {
    // In the list of ids a 0 stands for a separator, so no command on a bar can have the id 0. The
    // object name tells the bars apart.
    auto makeBand = [this](const char* name, std::initializer_list<int> ids) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(name);
        bar->setIconSize(QSize(20, 20));
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (int id : ids) {
            if (id == 0) bar->addSeparator();
            else bar->addAction(action(static_cast<uint32_t>(id)));
        }
        addToolBar(Qt::TopToolBarArea, bar);
        return bar;
    };
    bands_[0] = makeBand("jobbar", {ID_NEWJOB, ID_BATCH, ID_IMPORT, ID_WIZARD, 0, ID_STARTALL, ID_STOPALL, 0,
                                    ID_START, ID_STOP, ID_DELETE, ID_MODIFY, ID_COPYURL, ID_ADDBOOKMARK,
                                    ID_EXPLORE, ID_RUNFILE});
    bands_[1] = makeBand("optionbar", {ID_DROPWINDOW, ID_CATCHCLIP, ID_CATCHIE, 0, ID_SCHEDULE, ID_AUTOSHUTDOWN, 0,
                                       ID_SELECTLANGUAGE, 0, ID_AUTODIAL, ID_AUTOHANGUP, ID_DIAL, ID_HANGUP,
                                       ID_OPTIONS, 0, ID_APP_ABOUT});
    bands_[2] = new QToolBar(this);
    bands_[2]->setObjectName("histogrambar");
    bands_[2]->addWidget(histogram_);
    addToolBar(Qt::TopToolBarArea, bands_[2]);
    for (int i = 0; i < 3; ++i) {
        // showBand_ keeps the user's wish apart from the widget's visibility. A child of a hidden
        // window reports itself as not visible, so saving isVisible() from the tray would switch
        // off the bands for the next start.
        showBand_[i] = store_.Get(kMainSection, kBandKeys[i]) != 0;
        bands_[i]->setVisible(showBand_[i]);
        // The bands follow only their flags, not the toolbar area's own context menu.
        bands_[i]->toggleViewAction()->setVisible(false);
    }
    setContextMenuPolicy(Qt::NoContextMenu);
}

void CMainFrame::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->showMessage(Tr(IDS_IDLE));
    auto pane = [this, bar](uint32_t sizing, const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The minimum width is measured from a sizing text in the current font plus 12 pixels,
        // which keeps the pane from changing its width with each new number that fits.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(Tr(sizing)) + 12);
        bar->addPermanentWidget(label);
        return label;
    };
    sentPane_ = pane(ID_INDICATOR_SENT, "32776");
    receivedPane_ = pane(ID_INDICATOR_RECEIVED, "32773");
    sentPane_->setText(QString::fromStdString(RatePaneText(LoadString(IDS_SENT), engine::TotalSent(), 0)));
    receivedPane_->setText(QString::fromStdString(RatePaneText(LoadString(IDS_RECEIVED), engine::TotalReceived(), 0)));
    // Qt announces the end of a temporary message with an empty text, and the idle text is put
    // back then. showMessage() fires this signal again, but with a text that is not empty, so it
    // ends there; an empty idle text would break that.
    connect(bar, &QStatusBar::messageChanged, this, [bar](const QString& m) {
        if (m.isEmpty()) bar->showMessage(Tr(IDS_IDLE));
    });
}

void CMainFrame::BuildTray() {
    trayMenu_ = new QMenu(this);
    trayMenu_->setObjectName("SYSTEMTRAY");
    trayMenu_->addAction(action(ID_MAINWINDOW));
    trayMenu_->setDefaultAction(action(ID_MAINWINDOW));
    trayMenu_->addAction(action(ID_OPTIONS));
    trayMenu_->addAction(action(ID_DROPWINDOW));
    trayMenu_->addAction(action(ID_APP_ABOUT));
    auto* newItem = trayMenu_->addAction(Tr(IDS_MENU_NEW));
    connect(newItem, &QAction::triggered, this, &CMainFrame::OnNewJob);
    trayMenu_->addSeparator();
    trayMenu_->addAction(action(ID_APP_EXIT));
    // The menu is built even where the desktop has no tray, because the drop window uses it too.
    // tray_ is then not created, which is why the other methods test it before use.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    tray_ = new QSystemTrayIcon(AppIcon(), this);
    // The tip is cut to 63 characters: a caption of 70 loses its last 7.
    tray_->setToolTip(CaptionText().left(63));
    tray_->setContextMenu(trayMenu_);
    // Only a plain click and a double click count. The context click is left to the menu set
    // above.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) OnTrayActivated(r == QSystemTrayIcon::DoubleClick);
    });
    tray_->show();
}

// Restores the saved place and size and replaces values that do not fit the primary screen. With
// no screen known it works with 1024 by 768.
void CMainFrame::PlaceWindow() {
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // The size's default is the screen's half, not the table's.
    auto get = [this](const IntKey& key, int def) {
        // The store holds unsigned numbers, and the cast brings a negative one back. A window
        // saved at x = -8 was stored as 4294967288, is read as -8 again, and is then moved to 0 by
        // the check below.
        return static_cast<int32_t>(store_.GetProfileInt(kMainSection, key, static_cast<uint32_t>(def)));
    };
    int x = get(main_key::WINDOWX, 0), y = get(main_key::WINDOWY, 0);
    int w = get(main_key::WINDOWWIDTH, screen.width() / 2), h = get(main_key::WINDOWHEIGHT, screen.height() / 2);
    if (x < 0 || x > screen.width()) x = 0;
    if (y < 0 || y > screen.height()) y = 0;
    if (w < 0 || w > screen.width()) w = screen.width() / 2;
    if (h < 0 || h > screen.height()) h = screen.height() / 2;
    // The half-screen default can be narrower than the frame allows. On a screen 1024 wide it is
    // 512 and is raised to 580; on one 1920 wide it is 960 and stays.
    resize(std::max(w, kMinimumWidth), h);
    move(x, y);
}

void CMainFrame::ShowAtStart() {
    // OnDropWindow() is a toggle, so it is called only while there is no drop window; otherwise it
    // would close the one that is open.
    if (store_.Get(kMainSection, main_key::DROPWINDOW) != 0 && !dropWnd_) OnDropWindow();
    // In the tray the window is never shown first: a window shown, minimised and hidden in one
    // go comes back minimised (and is hidden again) at its first restore.
    if (inTray_ && tray_ && tray_->isVisible()) return;
    show();
    // This point is reached with inTray_ set only when no tray icon is visible. The window then
    // starts minimised, so the user can still reach it from the desktop.
    if (inTray_) QTimer::singleShot(0, this, [this] { showMinimized(); });
}

void CMainFrame::OnTrayActivated(bool doubleClick) {
    // A double click arrives as a click and then the double click: the pair toggles once.
    const bool pairOfLastClick = doubleClick && lastTrayClick_.isValid() &&
                                 lastTrayClick_.elapsed() <= QApplication::doubleClickInterval();
    // The clock restarts after the test above has read it. With an interval of 400 ms, a click at
    // 0 toggles the window and the double click at 150 ms is dropped; a double click that comes
    // without a recent click still toggles.
    lastTrayClick_.start();
    if (pairOfLastClick) return;
    OnMainWindow();
}

// inTray_ is cleared first, because changeEvent() may have a hide() waiting that tests it: a
// restore that comes in between cancels that hide. Removing only the minimised bit lets a
// maximised window come back maximised.
void CMainFrame::ShowFromTray() {
    inTray_ = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// The constructor sets only the interval. Ticks begin here, which main.cpp calls after
// core.Initialize().
void CMainFrame::StartTimer() { timer_->start(); }

// The channel may be null, as the program runs on without one when listening fails. It is not
// owned here: main.cpp keeps it alive until after the frame is gone.
void CMainFrame::AttachChannel(InstanceChannel* channel) {
    channel_ = channel;
    if (!channel_) return;
    channelNotifier_ = new QSocketNotifier(channel_->fd(), QSocketNotifier::Read, this);
    connect(channelNotifier_, &QSocketNotifier::activated, this, [this] {
        std::string problem;
        auto messages = channel_->AcceptMessages(1000, &problem);
        // A problem is logged, and the messages that were returned with it are still handled.
        if (!problem.empty()) LogDropped(problem);
        for (const auto& m : messages) HandleChannelMessage(m);
    });
}

// Takes messages from the channel and also those main.cpp makes from its own command line, so both
// go through the same checks. An activate message only brings the window up; other kinds are
// pieces of a hand-over.
void CMainFrame::HandleChannelMessage(const ChannelMessage& m) {
    if (m.kind == kChannelActivate) {
        RestoreFromTray();
        return;
    }
    // Strings from another process are taken only as a typed URL would be (the reader checks them).
    HandedOver handOver;
    std::string problem;
    // A hand-over can span several messages. Take() collects them in handOvers_ and fills handOver
    // when it is complete; until then there is nothing to add.
    const bool complete = handOvers_.Take(m, handOver, &problem);
    if (!problem.empty()) LogDropped(problem);
    if (!complete) return;
    if (!handOver.page) {
        // The sender has chosen the URL: no prefix, suffix or list check here.
        for (const auto& link : handOver.links) CatchHandedUrl(link);
        return;
    }
    // The Add URLs dialog's strings: the page, then URL and comment by turns.
    QStringList strings;
    std::map<std::string, JobRequest> requests;
    // A page P with the links A (comment "a") and B (no comment) gives the list P, A, "a", B, "".
    // The page's place is kept even when it is empty, since the pairs are counted from the second
    // string. With neither page nor links the list stays empty and no dialog opens.
    if (!handOver.pageUrl.empty() || !handOver.links.empty()) strings << QString::fromStdString(handOver.pageUrl);
    for (const auto& link : handOver.links) {
        strings << QString::fromStdString(link.url) << QString::fromStdString(link.comment);
        // Requests travel beside the list, keyed by URL. If a URL occurs twice with a request, the
        // later one replaces the earlier.
        if (!link.request.Empty()) requests[link.url] = link.request;
    }
    OnAddUrls(strings, requests);
}

QStringList CMainFrame::pendingUrlList() const {
    QStringList list;
    for (const auto& s : handOvers_.PendingStrings()) list << QString::fromStdString(s);
    return list;
}

void CMainFrame::CatchHandedUrl(const HandedLink& link) {
    // A known job is found by the name made from the URL, not by comparing URLs.
    const JobId known = core_.FindByName(JobListCore::JobNameFromUrl(link.url));
    if (!known) {
        CatchOneUrl(link.url, link.comment, link.request);
        return;
    }
    // A click on a link that is a job already asks for its download: one not finished is
    // queued again, and the window says which it was instead of adding nothing in silence.
    const auto stat = core_.Stat(known);
    bool again = false;
    // Finished and held jobs are left as they are and only reported.
    if (stat && stat->status != JobStatus::Finished && !stat->held) {
        core_.QueueJob(known);
        // The status is read back after QueueJob(), so the message says "queued" only if the job
        // is really waiting now.
        again = core_.Status(known) == JobStatus::Waiting;
        UpdateCommandUi();
    }
    const uint32_t id = again ? IDS_ALREADY_IN_LIST_QUEUED : IDS_ALREADY_IN_LIST;
    const QString text = QString::fromStdString(FormatString(LoadString(id), {stat ? stat->url : link.url}));
    statusBar()->showMessage(text);
    // After ten seconds the idle text returns, but only if this message is still the one shown; a
    // newer message is not wiped. The status bar is the timer's context, so the call is dropped if
    // the bar is destroyed first.
    QTimer::singleShot(10000, statusBar(), [bar = statusBar(), text] {
        if (bar->currentMessage() == text) bar->showMessage(Tr(IDS_IDLE));
    });
}

void CMainFrame::OnAddUrls(const QStringList& strings, const std::map<std::string, JobRequest>& requests) {
    emit addUrlsRequested(strings);
    if (strings.isEmpty() || !jobCommands_) return;
    // The dialog is opened from the event loop with copies of the arguments. Opened in place, it
    // would hold up the channel's handler and the messages still to be handled there.
    QTimer::singleShot(0, this, [this, strings, requests] {
        RestoreFromTray();
        jobCommands_->OnAddUrls(strings, requests);
    });
}

// Toggles the drop window: dropWnd_ being set is the only record of whether it is open. Its menu
// is the tray menu, so BuildTray() has to run before the first call.
void CMainFrame::OnDropWindow() {
    if (dropWnd_) {
        dropWnd_.reset();
    } else {
        dropWnd_ = std::make_unique<CDropWnd>(core_, store_, trayMenu_, this);
        connect(dropWnd_.get(), &CDropWnd::urlDropped, this, [this](const QString& url) {
            // Neither the suffix list nor the job list is asked: the user chose this text.
            CatchOneUrl(url.toStdString(), std::string());
        });
        connect(dropWnd_.get(), &CDropWnd::mainWindowRequested, this, &CMainFrame::OnMainWindow);
        dropWnd_->show();
    }
    UpdateCommandUi();
}

// Any nonzero setting becomes 0, and 0 becomes 1. The refresh then sets the mark from the stored
// setting, so it shows what the core holds and not merely what was clicked.
void CMainFrame::OnCatchClip() {
    core_.ChangeSettings({NumberSetting(main_key::MYCLIP, core_.settings().MYCLIP ? 0 : 1)});
    UpdateCommandUi();
}

void CMainFrame::OnCatchIe() {
    core_.ChangeSettings({NumberSetting(main_key::MYIE, core_.settings().MYIE ? 0 : 1)});
    UpdateCommandUi();
}

// The common end for links from the clipboard, the drop window and a hand-over without a page. An
// empty or unacceptable URL is dropped without a message. With DISPLAYNEW the link waits in the
// core as the pending URL for the new-job command; without it the job is added at once.
void CMainFrame::CatchOneUrl(const std::string& url, const std::string& comment, const JobRequest& request) {
    if (url.empty() || !IsAcceptableHandedOver(url)) return;
    if (core_.settings().DISPLAYNEW) {
        core_.SetPendingUrl(url, comment, request);
        QTimer::singleShot(0, this, &CMainFrame::OnNewJob);
    } else {
        core_.AddJobFromUrl(url, comment, request);
        UpdateCommandUi();
    }
}

// Unlike OnMainWindow() this does not toggle: a window already open is only brought forward. An
// open modal dialog is raised last, so that it does not end up behind the frame it blocks.
void CMainFrame::RestoreFromTray() {
    if (inTray_ || isHidden() || isMinimized()) ShowFromTray();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

void CMainFrame::OnTimer() {
    // A tick can open a nested event loop, in which the timer fires again. The flag drops such a
    // tick, and the bytes it would have counted fall into the next difference.
    if (tickBusy_) return;
    tickBusy_ = true;
    driver_.Tick();
    const uint64_t sent = engine::TotalSent(), received = engine::TotalReceived();
    // The differences to the last totals are the bytes of about one second. A total going from
    // 1000000 to 1204800 gives 204800 bytes, so the pane gets that figure and the histogram 204800
    // / 1024 = 200. Under 1024 bytes the histogram gets 0.
    const uint64_t sentDelta = sent - lastSent_, receivedDelta = received - lastReceived_;
    sentPane_->setText(QString::fromStdString(RatePaneText(LoadString(IDS_SENT), sent, sentDelta)));
    receivedPane_->setText(QString::fromStdString(RatePaneText(LoadString(IDS_RECEIVED), received, receivedDelta)));
    histogram_->AddSample(static_cast<uint32_t>(receivedDelta / 1024), static_cast<uint32_t>(sentDelta / 1024));
    lastSent_ += sentDelta;
    lastReceived_ += receivedDelta;
    UpdateCommandUi();
    tickBusy_ = false;
}

// Sets states only from the core, the view and the frame's own flags, so it can be called at any
// time once the window is built. The handlers listen to triggered, which setChecked() does not
// emit; on toggled, a refresh would carry the commands out.
void CMainFrame::UpdateCommandUi() {
    action(ID_START)->setEnabled(view_->CanStart());
    action(ID_STOP)->setEnabled(view_->CanStop());
    action(ID_DELETE)->setEnabled(view_->CanDelete());
    action(ID_STARTALL)->setEnabled(core_.CanStartAll());
    action(ID_STOPALL)->setEnabled(core_.CanStopAll());
    action(ID_SCHEDULE)->setChecked(core_.settings().TIMEDOWNLOAD != 0);
    action(ID_DIAL)->setEnabled(dial_->CanDial());
    action(ID_HANGUP)->setEnabled(dial_->CanHangup());
    action(ID_AUTODIAL)->setEnabled(dial_->CanToggleDial());
    action(ID_AUTOHANGUP)->setEnabled(dial_->CanToggleDial());
    action(ID_AUTODIAL)->setChecked(core_.settings().USEAUTODIAL != 0);
    action(ID_AUTOHANGUP)->setChecked(core_.settings().USEAUTOHANGUP != 0);
    action(ID_AUTOSHUTDOWN)->setChecked(core_.settings().AUTOSHUTDOWN != 0);
    action(ID_JOBBAR)->setChecked(showBand_[0]);
    action(ID_OPTIONBAR)->setChecked(showBand_[1]);
    action(ID_HISTOGRAMBAR)->setChecked(showBand_[2]);
    // The status bar reports itself as not visible while the whole frame is hidden, so its state
    // is read only when the frame is shown.
    action(ID_VIEW_STATUS_BAR)->setChecked(statusBar()->isVisible() || !isVisible());
    if (jobCommands_) jobCommands_->UpdateCommandUi();
    action(ID_DROPWINDOW)->setChecked(dropWnd_ != nullptr);
    action(ID_CATCHCLIP)->setChecked(core_.settings().MYCLIP != 0);
    action(ID_CATCHIE)->setChecked(core_.settings().MYIE != 0);
}

void CMainFrame::OnNewJob() {
    RunNewJobCommand(core_, prompt_, this);
    UpdateCommandUi();
}

void CMainFrame::OnPasteUrl() {
    const std::string text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).trimmed().toStdString();
    // Only text that looks like a link is offered to the dialog; for anything else the dialog
    // opens just as it does for the menu command. The pending URL has to be set before OnNewJob()
    // runs.
    if (HasCatchablePrefix(text) && IsAcceptableHandedOver(text)) core_.SetPendingUrl(text, "");
    OnNewJob();
}

void CMainFrame::OnOptions() {
    RunOptionsCommand(core_, store_, prompt_, this);
    UpdateCommandUi();
}

// Hides an open window and brings back a hidden one. inTray_ is tested as well as isHidden(),
// since the flag can be set before the queued hide() in changeEvent() has run.
void CMainFrame::OnMainWindow() {
    if (inTray_ || isHidden()) {
        ShowFromTray();
    } else {
        hide();
        inTray_ = true;
    }
}

// The band must be 0, 1 or 2, as it indexes the arrays unchecked. The flag reaches the store only
// in SaveState().
void CMainFrame::OnToggleBand(int band) {
    showBand_[band] = !showBand_[band];
    bands_[band]->setVisible(showBand_[band]);
    UpdateCommandUi();
}

void CMainFrame::OnSelectLanguage() {
    QString current = QString::fromStdString(store_.Get(kMainSection, main_key::CURRENTLAN));
    bool noSelect = store_.Get(kMainSection, main_key::NOSELECTLAN) != 0;
    CSelectVersionDlg dlg(current, noSelect, LanguageDir(), this);
    if (dlg.exec() == QDialog::Accepted) {
        // The widths of the columns were those of this language's headers.
        if (dlg.chosen() != current) ForgetColumnWidths();
        store_.Put(kMainSection, main_key::CURRENTLAN, dlg.chosen().toStdString());
        store_.Put(kMainSection, main_key::NOSELECTLAN, dlg.dontDisplay() ? 1 : 0);
    }
    // With NOASK set, closeEvent() skips its question about leaving.
    core_.ChangeSettingsInMemory([](DownloadSettings& s) { s.NOASK = 1; });  // this session only
    restart_ = true;
    QTimer::singleShot(0, this, &QWidget::close);
    // The new copy waits a while for this one to let go of the channel and the profile.
    QStringList args = QCoreApplication::arguments().mid(1);
    // The old flag is taken out before it is added again, so the command line does not grow with
    // each change of language. Options such as --profile are passed on to the new copy.
    args.removeAll(QStringLiteral("--after-restart"));
    args << QStringLiteral("--after-restart");
    QProcess::startDetached(QCoreApplication::applicationFilePath(), args);
}

// Only a flag is set, because SaveState() writes the widths at closing and would overwrite zeros
// stored now.
void CMainFrame::ForgetColumnWidths() { forgetWidths_ = true; }

void CMainFrame::OnTips() {
    CTipsDlg dlg(store_, prompt_, TipsPath(), this);
    dlg.exec();
}

void CMainFrame::OnAbout() {
    CAboutBoxDlg dlg(this);
    dlg.exec();
}

void CMainFrame::OnManual() { QDesktopServices::openUrl(QUrl::fromLocalFile(ManualPath())); }

void CMainFrame::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Only a change into the minimised state goes on from here; restoring and maximising end at
    // this line.
    if (e->type() != QEvent::WindowStateChange || !isMinimized()) return;
    if (core_.settings().AUTODROP && !dropWnd_) OnDropWindow();
    // Without a tray icon there is nothing to bring a hidden window back, so it stays a
    // minimised window of the desktop.
    if (!tray_ || !tray_->isVisible()) return;
    inTray_ = true;
    // The hide waits until Qt has finished handling the state change. The flag is tested again
    // because ShowFromTray() may have cleared it meanwhile.
    QTimer::singleShot(0, this, [this] { if (inTray_) hide(); });
}

// Has to run while dropWnd_ still exists, as its presence is what gets stored, and while the view
// can still report its column widths.
void CMainFrame::SaveState() {
    store_.Put(kMainSection, main_key::DROPWINDOW, dropWnd_ ? 1 : 0);
    store_.Put(kMainSection, main_key::ISTRAY, inTray_ ? 1 : 0);
    std::vector<int> widths = view_->ColumnWidths();
    // 0: the next start sizes the column to its header in the language it then has.
    for (int c = 0; c < kJobColumnCount; ++c)
        store_.WriteProfileInt(kMainSection, ProfileKey(ColumnInfo(c).widthKey),
                               forgetWidths_ ? 0u : static_cast<uint32_t>(widths[static_cast<size_t>(c)]));
    // A window in the tray leaves the stored place and size of the last visible session untouched.
    if (!inTray_) {
        // The size comes from the normal geometry, so a maximised window does not save the full
        // screen as its size. The position comes from the outer frame, because move() in
        // PlaceWindow() places the frame while resize() sets the inside. With a title bar 30 high,
        // a frame at y = 100 has its inside at 130; saving 130 would push the window down by 30 at
        // every start.
        QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
        QRect frame = frameGeometry();
        store_.Put(kMainSection, main_key::WINDOWX, static_cast<uint32_t>(frame.x()));
        store_.Put(kMainSection, main_key::WINDOWY, static_cast<uint32_t>(frame.y()));
        store_.Put(kMainSection, main_key::WINDOWWIDTH, static_cast<uint32_t>(r.width()));
        store_.Put(kMainSection, main_key::WINDOWHEIGHT, static_cast<uint32_t>(r.height()));
    }
    for (int i = 0; i < 3; ++i) store_.Put(kMainSection, kBandKeys[i], showBand_[i] ? 1 : 0);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    // Running jobs refuse the close before anything else, even when NOASK would skip the question.
    // Both refusals come before the timer stops, so a refused close leaves the program working as
    // before.
    if (core_.AnyJob()) {
        prompt_.ShowMessage(LoadString(IDS_CANT_EXIT), LoadString(IDS_MESSAGE), PromptKind::Warning);
        restart_ = false;
        e->ignore();
        return;
    }
    if (!core_.settings().NOASK && !prompt_.AskYesNo(LoadString(IDS_ASK_EXIT), LoadString(IDS_MESSAGE))) {
        e->ignore();
        return;
    }
    // From here the close is certain. The timer stops first so that no tick runs during the
    // saving, and the state is saved before the drop window goes, or it would be stored as closed.
    timer_->stop();
    SaveState();
    dropWnd_.reset();  // writes DROPX and DROPY
    if (tray_) tray_->hide();
    e->accept();
    // Accepting the event only closes the window. main.cpp turns off quitting with the last
    // window, so without this call app.exec() would run on with nothing to see.
    QApplication::quit();
}

}  // namespace qb
