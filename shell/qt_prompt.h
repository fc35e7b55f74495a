#pragma once
#include <QMessageBox>
#include <functional>

#include "engine/prompt.h"

class QWidget;

namespace qb {

// The engine's questions as message boxes. A question from an engine thread is handed to the
// user-interface thread, which asks it while the engine thread waits for the answer.
class QtPrompt : public Prompt {
public:
    explicit QtPrompt(std::function<QWidget*()> owner = {}) : owner_(std::move(owner)) {}
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    DeleteAnswer ConfirmDelete(const std::string& jobName) override;
    void ShowMessage(const std::string& text, const std::string& caption,
                     PromptKind kind = PromptKind::Information) override;
    // The message box icon that marks a message of this kind.
    static QMessageBox::Icon IconFor(PromptKind kind);

private:
    QWidget* Owner() const;
    std::function<QWidget*()> owner_;
};

}  // namespace qb
