// quillaby: the desktop download manager.
#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/hand_over.h"
#include "engine/engine.h"
#include "gui/ui_common.h"
#include "joblist/download_view.h"
#include "platform/instance_channel.h"
#include "platform/profile_lock.h"
#include "platform/user_dirs.h"
#include "quillaby_version.h"
#include "shell/app_paths.h"
#include "shell/language.h"
#include "shell/main_frame.h"
#include "shell/qt_prompt.h"
#include "shell/qt_sound.h"
#include "shell/tips_dlg.h"
#include "shell/toolbar_icons.h"

using namespace qb;

namespace {

// Why the profile cannot be held: another running copy, or a lock file that cannot be used.
std::string LockRefusal(const std::string& holder, const std::string& failure) {
    if (!failure.empty()) return FormatString(LoadString(IDS_CLI_LOCK_UNOPENABLE), {failure});
    return FormatString(LoadString(IDS_PROFILE_BUSY), {holder});
}

bool HaveDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;  // the user chose one (offscreen, vnc, ...)
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

// The URLs of the command line as WM_ADDJOB frames, as the browser helper would send them.
std::vector<ChannelMessage> AddJobMessages(const std::vector<std::string>& urls) {
    HandedOver handOver;
    for (const auto& url : urls) handOver.links.push_back(HandedLink{url, {}, {}});
    return EncodeHandOver(handOver);
}

// A second start hands over to the first (its URLs too) and ends. After a language change the
// new copy may meet the old one still closing; it waits a little for it to go.
bool TakeInstanceChannel(const std::string& profileDir, std::unique_ptr<InstanceChannel>& channel, bool afterRestart,
                         const std::vector<std::string>& urls) {
    std::string error;
    for (int attempt = 0;; ++attempt) {
        InstanceChannel::Result r = InstanceChannel::Listen(profileDir, channel, &error);
        if (r == InstanceChannel::Listening) return true;
        if (r == InstanceChannel::Failed) {
            QMessageBox::warning(nullptr, Tr(IDS_APP_NAME),
                                 QString::fromStdString(FormatString(LoadString(IDS_CHANNEL_FAILED), {error})));
            return true;  // runs on without a channel
        }
        if (!afterRestart || attempt >= 100) break;
        QThread::msleep(100);
    }
    std::vector<ChannelMessage> messages = {ChannelMessage{kChannelActivate, 0, {}}};
    for (auto& m : AddJobMessages(urls)) messages.push_back(std::move(m));
    SendToInstance(profileDir, messages);
    return false;
}

// Asks before a damaged store is kept aside for a fresh one.
bool AskResetDamagedStore(const std::string& error) {
    QString question = QString::fromStdString(FormatString(LoadString(IDS_STORE_ASK_RESET), {error}));
    return QMessageBox::question(nullptr, Tr(IDS_APP_NAME), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// Says why the profile did not open.
void ShowNotOpened(const engine::OpenedProfile& p) {
    QString text;
    switch (p.failure) {
    case engine::OpenFailure::Busy: text = QString::fromStdString(LockRefusal(p.holder, "")); break;
    case engine::OpenFailure::LockUnopenable: text = QString::fromStdString(LockRefusal("?", p.detail)); break;
    case engine::OpenFailure::CantSetAside:
        text = QString::fromStdString(FormatString(LoadString(IDS_STORE_CANT_SET_ASIDE), {p.detail}));
        break;
    default: text = Tr(IDS_CANT_OPEN_PROFILE) + "\n\n" + QString::fromStdString(p.detail); break;
    }
    QMessageBox::critical(nullptr, Tr(IDS_APP_NAME), text);
}

}  // namespace

int main(int argc, char** argv) {
    std::string profileDir;
    bool afterRestart = false;
    // Everything that is no option is a URL to download, as a desktop's "open with" gives them.
    std::vector<std::string> urls;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Answered before anything starts: no display, no window, no profile.
        if (a == "--version") {
            std::printf("quillaby %s\n", QUILLABY_VERSION);
            return 0;
        }
        if (a == "--help" || a == "-h") {
            std::printf("%s\n", LoadString(IDS_APP_USAGE).c_str());
            return 0;
        }
        if (a == "--profile" && i + 1 < argc) profileDir = argv[++i];
        else if (a == "--after-restart") afterRestart = true;
        else if (!a.empty() && a[0] != '-') urls.push_back(a);
    }
    if (!HaveDisplay()) {
        std::fprintf(stderr, "%s\n", LoadString(IDS_NO_DISPLAY).c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillaby"));
    QApplication::setWindowIcon(AppIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    if (profileDir.empty()) profileDir = DefaultProfileDir();
    engine::StartProcess();
    // A second start finds the running copy before it shows anything. The folder is made first so
    // that its canonical path, which names the channel, is the same at every start. It is made for
    // the user alone, as the engine would make it: a folder made open here would be taken for one
    // somebody else opened. A folder that cannot be made is the engine's open to report.
    MakeDirs(profileDir);
    std::unique_ptr<InstanceChannel> channel;
    if (!TakeInstanceChannel(profileDir, channel, afterRestart, urls)) return 0;

    CMainFrame* frame = nullptr;
    QtPrompt prompt([&frame]() -> QWidget* { return frame; });
    QtSound sound;
    engine::OpenOptions options;
    options.holdRunner = true;
    options.warnings = [&prompt](const std::string& text) {
        prompt.ShowMessage(text, LoadString(IDS_APP_NAME), PromptKind::Warning);
    };
    // The language is the store's choice, so even the hold's refusal is said in it.
    options.storeOpened = [](ProfileStore& store) { ChooseLanguageAtStart(store, LanguageDir()); };
    engine::OpenedProfile opened = engine::Open(profileDir, prompt, sound, options);
    if (!opened && opened.failure == engine::OpenFailure::Damaged) {
        if (!AskResetDamagedStore(opened.detail)) return 1;
        options.setAsideDamaged = true;
        opened = engine::Open(profileDir, prompt, sound, options);
        if (!opened.keptAsideAs.empty())
            QMessageBox::information(nullptr, Tr(IDS_APP_NAME), QString::fromStdString(FormatString(
                                                                    LoadString(IDS_STORE_KEPT_ASIDE), {opened.keptAsideAs})));
    }
    if (!opened) {
        ShowNotOpened(opened);
        return 1;
    }
    ProfileStore& store = *opened.store;
    JobListCore& core = *opened.core;
    int rc = 0;
    {
        CMainFrame window(core, store, prompt);
        frame = &window;
        window.view()->InitialUpdate();
        core.Initialize(true);
        window.PlaceWindow();
        window.AttachChannel(channel.get());
        window.StartTimer();
        window.ShowAtStart();
        window.UpdateCommandUi();
        for (const auto& m : AddJobMessages(urls)) window.HandleChannelMessage(m);
        {
            // Constructing the tips reads one, so every start moves on by one tip.
            CTipsDlg tips(store, prompt, TipsPath(), &window);
            if (tips.showAtStartup()) tips.exec();
        }
        rc = app.exec();
        frame = nullptr;
    }
    return rc;
}
