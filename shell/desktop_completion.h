#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "engine/completion_actions.h"

class QWidget;

namespace qb {

class SoundPlayer;

// The completion actions of the desktop program: the scanner started without a shell, the links
// dialog over a finished HTML page, the two countdown dialogs, logind's PowerOff and the sounds.
class DesktopCompletion : public CompletionHost {
public:
    DesktopCompletion(QWidget* window, SoundPlayer& sound) : window_(window), sound_(sound) {}
    void StartScanner(const std::vector<std::string>& argv) override;
    // Runs the "Select URL from a file" dialog through `openLinks`, the same path as the Import
    // command; false (the page left alone) while the window has not set it.
    bool OpenHtmlLinks(const std::string& url, const std::string& localFile) override;
    bool HangupCountdown() override;
    bool ShutdownCountdown() override;
    bool RequestShutdown() override;
    void PlaySound(const std::string& name) override;

    // Opens the links dialog modally, prefilled with the page's address and its local file.
    std::function<void(const QString& pageUrl, const QString& htmlFile)> openLinks;

private:
    QWidget* window_;
    SoundPlayer& sound_;
};

// A desktop notification (org.freedesktop.Notifications on the session bus) of a job that
// finished or failed; nothing when no notification service runs.
void NotifyJobEnded(const QString& name, bool finished);

}  // namespace qb
