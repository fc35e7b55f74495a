/*
 * Reports on stderr, in texts from the string table, what became of the scan and the shutdown. The
 * shutdown takes two calls: the countdown only answers whether to go on, and the request itself is
 * made separately, with its refusal printed beside the system's reason.
 */
#include "cli/terminal_completion.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/power_off.h"
#include "platform/program_start.h"
#include "resources/string_table.h"

namespace qb::cli {

void TerminalCompletion::StartScanner(const std::vector<std::string>& argv) {
    bool started = StartDetached(argv);
    std::fprintf(stderr, "%s\n",
                 FormatString(LoadString(started ? IDS_CLI_SCANNER_STARTED : IDS_CLI_SCANNER_FAILED), {argv.front()}).c_str());
}

void TerminalCompletion::Skipped(uint32_t textId) { std::fprintf(stderr, "%s\n", LoadString(textId).c_str()); }

bool TerminalCompletion::ShutdownCountdown() {
    if (!allowShutdown_) {
        Skipped(IDS_SKIPPED_SHUTDOWN);
        return false;
    }
    // Only a change from this count cancels, so a Ctrl-C pressed before the countdown does not.
    const int seen = interrupts_.load();
    // Ten, then each second one less; the request follows the tick that shows 0, as the
    // desktop's countdown dialog does.
    for (int left = 10; left >= 0; --left) {
        std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_CLI_SHUTDOWN_IN), {std::to_string(left)}).c_str());
        // Ten slices of 100 ms make one tick, so a Ctrl-C is noticed quickly; the eleven ticks
        // from 10 to 0 last about 11 seconds.
        for (int slice = 0; slice < 10; ++slice) {
            if (interrupts_.load() != seen) {
                Skipped(IDS_CLI_SHUTDOWN_CANCELLED);
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return true;
}

bool TerminalCompletion::RequestShutdown() {
    std::string reason;
    if (RequestPowerOff(reason)) return true;
    std::fprintf(stderr, "%s: %s\n", LoadString(IDS_SHUTDOWN_REFUSED).c_str(), reason.c_str());
    return false;
}

}  // namespace qb::cli
