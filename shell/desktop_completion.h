#pragma once
#include <QObject>

#include "engine/completion_actions.h"

class QWidget;

namespace qb {

class SoundPlayer;

// The completion actions of the desktop program: the scanner started without a shell, the two
// countdown dialogs, logind's PowerOff and the sounds.
class DesktopCompletion : public CompletionHost {
public:
    DesktopCompletion(QWidget* window, SoundPlayer& sound) : window_(window), sound_(sound) {}
    void StartScanner(const std::vector<std::string>& argv) override;
    // The "Select URL from a file" dialog is not part of this program yet: the page is left alone.
    bool OpenHtmlLinks(const std::string& url, const std::string& localFile) override { return false; }
    bool HangupCountdown() override;
    bool ShutdownCountdown() override;
    bool RequestShutdown() override;
    void PlaySound(const std::string& name) override;

private:
    QWidget* window_;
    SoundPlayer& sound_;
};

// A desktop notification (org.freedesktop.Notifications on the session bus) of a job that
// finished or failed; nothing when no notification service runs.
void NotifyJobEnded(const QString& name, bool finished);

}  // namespace qb
