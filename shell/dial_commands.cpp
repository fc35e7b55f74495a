/*
 * Runs dialling and hanging up through CDialDlg and keeps dialUp().current, the handle of the
 * line, in step: a successful dial sets it, a failed dial or a hang-up clears it. A forced hang-up
 * passes the countdown before it reaches OnHangup. Changed switches go to the store first, then
 * LoadSettings brings them into the core.
 */
#include "shell/dial_commands.h"

#include <QMessageBox>
#include <QWidget>

#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "engine/settings.h"
#include "gui/ui_common.h"
#include "options/dial_dlg.h"
#include "shell/countdown_dlg.h"

namespace qb {

DialCommands::DialCommands(JobListCore& core, ProfileStore& store, QWidget* window)
    : QObject(window), core_(core), store_(store), window_(window) {
    countdown = [this] {
        CHangupCountdownDlg dlg(window_);
        return dlg.exec() == QDialog::Accepted;
    };
}

bool DialCommands::CanDial() const { return core_.dialUp().Available() && !core_.dialUp().Connected(); }
bool DialCommands::CanHangup() const { return core_.dialUp().Available() && core_.dialUp().Connected(); }
bool DialCommands::CanToggleDial() const { return core_.dialUp().Available(); }

void DialCommands::OnDial() {
    // A local copy keeps the values steady while the dialog runs its own event loop.
    const DownloadSettings s = core_.settings();
    CDialDlg dlg(core_.dialUp(), s.DIAL, s.DIALUSER, s.DIALPASSWORD, static_cast<int>(s.DIALNUM),
                 static_cast<int>(s.DIALWAIT), window_);
    dlg.exec();
    // The handle decides success, not the result of exec.
    if (!dlg.handle.empty()) {
        core_.dialUp().current = dlg.handle;
        return;
    }
    QMessageBox::warning(window_, Tr(IDS_ERROR), dlg.errorText);
    core_.dialUp().current.clear();
    if (core_.autoDialPending()) {
        // Otherwise the next tick would dial again at once.
        if (dlg.cancelled) {
            store_.Put(kMainSection, main_key::USEAUTODIAL, 0);
            core_.LoadSettings();
        }
        // A dial that failed without being cancelled leaves USEAUTODIAL as it is and ends just the
        // pending request.
        core_.ClearAutoDial();
    }
}

void DialCommands::OnHangup() {
    CDialDlg dlg(core_.dialUp(), core_.dialUp().current, window_);
    dlg.exec();
    core_.dialUp().current.clear();
    core_.ClearAutoDial();
}

void DialCommands::OnForcedHangup() {
    if (counting_ || !CanHangup()) return;
    // The newline keeps the two parts apart; a new handle or a changed DIALTIME gives a different
    // key, so the question is asked again.
    const std::string asked = core_.dialUp().current + '\n' + core_.settings().DIALTIME;
    if (asked == declined_) return;
    // The countdown's event loop lets further ticks arrive here, and this flag turns them away.
    counting_ = true;
    const bool go = countdown && countdown();
    counting_ = false;
    if (!go) {
        declined_ = asked;
        return;
    }
    // The line may have gone while the countdown ran.
    if (CanHangup()) OnHangup();
}

void DialCommands::Toggle(const IntKey& key, uint32_t current) {
    // Works from the value the caller passes, not the stored one: 0 becomes 1, anything else 0.
    store_.Put(kMainSection, key, current ? 0 : 1);
    core_.LoadSettings();
}

}  // namespace qb
