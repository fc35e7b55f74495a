#pragma once
#include <atomic>

#include "engine/completion_actions.h"

namespace qb::cli {

// The completion actions a terminal can perform: the scan, the removal and, with
// --allow-shutdown, the shutdown after a countdown that Ctrl-C cancels. What needs a dialog or a
// sound device is skipped, and said so on stderr.
class TerminalCompletion : public CompletionHost {
public:
    TerminalCompletion(bool allowShutdown, const std::atomic<int>& interrupts)
        : allowShutdown_(allowShutdown), interrupts_(interrupts) {}
    void StartScanner(const std::vector<std::string>& argv) override;
    bool OpenHtmlLinks(const std::string& url, const std::string& localFile) override { return false; }
    // Never asked: the terminal's job list has no dial-up layer, so no connection is known.
    bool HangupCountdown() override { return false; }
    bool ShutdownCountdown() override;
    bool RequestShutdown() override;
    void PlaySound(const std::string& name) override {}
    void Skipped(uint32_t textId) override;

private:
    bool allowShutdown_;
    const std::atomic<int>& interrupts_;
};

}  // namespace qb::cli
