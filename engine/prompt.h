#pragma once
#include <string>

namespace qb {

// The questions the engine puts to the user. Each front end answers them its own way (a dialog,
// a terminal, a flag for scripts). May be called from an engine thread (the redirect offer comes
// from a probe), so implementations must be safe to call from any thread.
enum class DeleteAnswer { Yes, YesToAll, Cancel };

// What a message is, so that a front end can mark it (a message box's icon).
enum class PromptKind { Information, Warning, Error };

class Prompt {
public:
    virtual ~Prompt() = default;
    // A Yes/No question (a question icon); true for Yes.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // The delete confirmation for one job (Yes, Yes to all, Cancel).
    virtual DeleteAnswer ConfirmDelete(const std::string& jobName) = 0;
    // A message with one OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             PromptKind kind = PromptKind::Information) = 0;
};

// Answers every question the same way without asking; for scripts and tests.
class FixedPrompt : public Prompt {
public:
    explicit FixedPrompt(bool yes = false) : yes_(yes) {}
    bool AskYesNo(const std::string&, const std::string&) override { ++asked; return yes_; }
    DeleteAnswer ConfirmDelete(const std::string&) override { ++asked; return yes_ ? DeleteAnswer::YesToAll : DeleteAnswer::Cancel; }
    void ShowMessage(const std::string& text, const std::string&, PromptKind kind = PromptKind::Information) override {
        lastMessage = text;
        lastKind = kind;
    }
    int asked = 0;
    std::string lastMessage;
    PromptKind lastKind = PromptKind::Information;

private:
    bool yes_;
};

}  // namespace qb
