#include "cli/terminal_prompt.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "resources/string_table.h"

namespace qb::cli {
namespace {
std::string ReadAnswer() {
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    size_t b = line.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : line.substr(b);
}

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
    if (a[0] == 'a' || a[0] == 'A') return DeleteAnswer::YesToAll;
    return DeleteAnswer::Cancel;
}

// The kind is not shown: the texts say what they are, and scripts match them as they stand.
void TerminalPrompt::ShowMessage(const std::string& text, const std::string& caption, PromptKind) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (caption.empty()) std::fprintf(stderr, "quillaby-cli: %s\n", text.c_str());
    else std::fprintf(stderr, "quillaby-cli: %s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace qb::cli
