#pragma once
#include <mutex>
#include <optional>
#include <string>

#include "engine/prompt.h"

namespace qb::cli {

// Answers the engine's questions on the terminal, or from flags when there is none.
class TerminalPrompt : public Prompt {
public:
    // yesNoAnswer: the answer given to yes/no questions without asking (--replace/--keep,
    // --follow/--no-follow); deleteAll: --yes.
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    DeleteAnswer ConfirmDelete(const std::string& jobName) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     PromptKind kind = PromptKind::Information) override;

    std::optional<bool> overwriteAnswer;   // the existing-file question
    std::optional<bool> redirectAnswer;    // the moved-URL offer
    bool deleteWithoutAsking = false;
    static bool Interactive();

private:
    std::optional<bool> AnswerFor(const std::string& text) const;
    std::mutex mutex_;  // questions may come from engine threads
};

// Asks `prompt` on the controlling terminal and reads one line with the echo off (a password).
// Nullopt when the process has no terminal or the line cannot be read. The terminal's settings
// come back on every way out, a Ctrl-C included.
std::optional<std::string> ReadSecretFromTerminal(const std::string& prompt);

}  // namespace qb::cli
