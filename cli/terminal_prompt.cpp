/*
 * Puts questions on stderr and reads the answers from stdin, after trying the presets that flags
 * may have given. One mutex is held from question to answer, so questions and messages from
 * different threads do not mix. The password reader stands apart: it talks to the controlling
 * terminal directly and keeps its state in globals, because a signal handler must reach it.
 */
#include "cli/terminal_prompt.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "resources/string_table.h"

namespace qb::cli {
namespace {
// End of input gives the same empty string as a blank line, which the callers take as no or
// cancel.
std::string ReadAnswer() {
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    size_t b = line.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : line.substr(b);
}

// Compares only the part before the first '%', since the rest is filled in: "Replace %1?" would
// match any text starting "Replace ". A pattern with nothing before the '%' matches no text, or it
// would match all.
bool StartsLike(const std::string& text, uint32_t id) {
    std::string pattern = LoadString(id);
    size_t cut = pattern.find('%');
    std::string head = pattern.substr(0, cut == std::string::npos ? pattern.size() : cut);
    return !head.empty() && text.compare(0, head.size(), head) == 0;
}
}  // namespace

bool TerminalPrompt::Interactive() { return ::isatty(0) && ::isatty(2); }

std::optional<bool> TerminalPrompt::AnswerFor(const std::string& text) const {
    if (StartsLike(text, IDS_URL_MOVED_QUESTION)) return redirectAnswer;
    if (StartsLike(text, IDS_FILE_EXISTS_OVERWRITE)) return overwriteAnswer;
    return std::nullopt;
}

bool TerminalPrompt::AskYesNo(const std::string& text, const std::string& caption) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tests whether a preset exists, not its value: a preset of false is returned as the answer
    // too.
    if (auto preset = AnswerFor(text)) return *preset;
    if (!Interactive()) return false;  // no one to ask: the cautious answer
    std::fprintf(stderr, "\n%s\n%s", text.c_str(), LoadString(IDS_CLI_ASK_YES_NO).c_str());
    std::fflush(stderr);
    std::string a = ReadAnswer();
    return !a.empty() && (a[0] == 'y' || a[0] == 'Y');
}

DeleteAnswer TerminalPrompt::ConfirmDelete(const std::string& jobName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (deleteWithoutAsking) return DeleteAnswer::YesToAll;
    if (!Interactive()) return DeleteAnswer::Cancel;
    std::fprintf(stderr, "%s\n  %s\n%s", LoadString(IDS_CONFIRM_DELETE).c_str(), jobName.c_str(),
                 LoadString(IDS_CLI_ASK_DELETE).c_str());
    std::fflush(stderr);
    std::string a = ReadAnswer();
    if (a.empty()) return DeleteAnswer::Cancel;
    if (a[0] == 'y' || a[0] == 'Y') return DeleteAnswer::Yes;
    // The "all" is only returned; deleteWithoutAsking stays as it was, so the caller must remember
    // it.
    if (a[0] == 'a' || a[0] == 'A') return DeleteAnswer::YesToAll;
    return DeleteAnswer::Cancel;
}

namespace {
// The terminal as it was before the echo went off, for a signal that ends the process meanwhile.
int g_secretTty = -1;
termios g_secretSaved{};

// The signal is blocked while its handler runs, so the raised one arrives on return and meets the
// default action, with the echo already back.
void RestoreAndRaise(int sig) {
    if (g_secretTty >= 0) ::tcsetattr(g_secretTty, TCSAFLUSH, &g_secretSaved);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
}  // namespace

std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt) {
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) return std::nullopt;
    termios saved{};
    if (::tcgetattr(tty, &saved) != 0) {
        ::close(tty);
        return std::nullopt;
    }
    static const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};
    struct sigaction restore{}, old[std::size(kSignals)];
    restore.sa_handler = RestoreAndRaise;
    sigemptyset(&restore.sa_mask);
    // Both globals are set before the handlers go in, as the handler reads them.
    g_secretSaved = saved;
    g_secretTty = tty;
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &restore, &old[i]);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Still echoes the newline, so later output starts on a fresh line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty, TCSAFLUSH, &quiet);
    (void)!::write(tty, prompt.data(), prompt.size());
    // One line, bounded: a password is no longer than a line of the terminal's own.
    constexpr size_t kMax = 4096;
    std::string line;
    bool ended = false;
    char c;
    for (;;) {
        const ssize_t n = ::read(tty, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        // Characters past the limit are dropped but still read, so the tail of a long line is not
        // left for the next reader.
        if (line.size() < kMax) line.push_back(c);
    }
    ::tcsetattr(tty, TCSAFLUSH, &saved);
    // The old handlers return before the descriptor is closed, so RestoreAndRaise cannot run on a
    // closed one.
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &old[i], nullptr);
    g_secretTty = -1;
    ::close(tty);
    // A bare Enter is an empty password, not a failure; only an end or error before any character
    // gives nullopt.
    if (!ended && line.empty()) return std::nullopt;
    return line;
}

// The kind is not shown: the texts say what they are, and scripts match them as they stand.
void TerminalPrompt::ShowMessage(const std::string& text, const std::string& caption, PromptKind) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (caption.empty()) std::fprintf(stderr, "quillaby-cli: %s\n", text.c_str());
    else std::fprintf(stderr, "quillaby-cli: %s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace qb::cli
