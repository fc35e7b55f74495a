/*
 * Carries out the actions that follow a finished download by passing each one to a helper: a
 * process start, a dialog, a power-off request or the sound player. The countdowns block until
 * answered and turn the dialog's result into a bool.
 */
#include "shell/desktop_completion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "engine/job_owner.h"
#include "gui/ui_common.h"
#include "platform/power_off.h"
#include "platform/program_start.h"
#include "shell/countdown_dlg.h"

namespace qb {

void DesktopCompletion::StartScanner(const std::vector<std::string>& argv) { StartDetached(argv); }

bool DesktopCompletion::OpenHtmlLinks(const std::string& url, const std::string& localFile) {
    if (!openLinks) return false;
    // openLinks returns nothing, so true means the links dialog was run, not that a link was
    // chosen in it.
    openLinks(QString::fromStdString(url), QString::fromStdString(localFile));
    return true;
}

bool DesktopCompletion::HangupCountdown() {
    CHangupCountdownDlg dlg(window_);
    return dlg.exec() == QDialog::Accepted;
}

bool DesktopCompletion::ShutdownCountdown() {
    CShutdownCountdownDlg dlg(window_);
    return dlg.exec() == QDialog::Accepted;
}

bool DesktopCompletion::RequestShutdown() {
    std::string reason;
    return RequestPowerOff(reason);
}

void DesktopCompletion::PlaySound(const std::string& name) { sound_.Play(name); }

void NotifyJobEnded(const QString& name, bool finished) {
    QDBusMessage m = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                    "org.freedesktop.Notifications", "Notify");
    // The argument types must match Notify's signature, hence the unsigned 0, which replaces no
    // earlier notification; -1 leaves the display time to the service.
    m << Tr(IDS_APP_NAME) << 0u << QString("quillaby") << Tr(finished ? IDS_NOTIFY_FINISHED : IDS_NOTIFY_FAILED) << name
      << QStringList() << QVariantMap() << -1;
    // Fire and forget: a missing service must not hold up the job list.
    QDBusConnection::sessionBus().call(m, QDBus::NoBlock);
}

}  // namespace qb
