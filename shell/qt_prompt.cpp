/*
 * Shows the engine's questions and messages as modal boxes and brings the answers back to the
 * calling thread. Each prompt builds and runs its box inside OnUiThread, which returns only when
 * the box has closed, so the lambdas can capture arguments and the result variable by reference.
 */
#include "shell/qt_prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "gui/ui_common.h"
#include "joblist/confirm_delete_dlg.h"

namespace qb {
namespace {

// Runs `f` on the user-interface thread and waits for it.
template <typename F>
void OnUiThread(F f) {
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would deadlock, so there f runs
    // directly, as it does with no application object.
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

}  // namespace

QWidget* QtPrompt::Owner() const { return owner_ ? owner_() : nullptr; }

bool QtPrompt::AskYesNo(const std::string& text, const std::string& caption) {
    bool yes = false;
    OnUiThread([&] {
        // Anything but Yes, Escape included, gives false; No is the default button, so a stray
        // Enter does not agree.
        yes = QMessageBox::question(Owner(), QString::fromStdString(caption), QString::fromStdString(text),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    });
    return yes;
}

DeleteAnswer QtPrompt::ConfirmDelete(const std::string& jobName) {
    DeleteAnswer answer = DeleteAnswer::Cancel;
    OnUiThread([&] {
        CConfirmDeleteDlg dlg(QString::fromStdString(jobName), Owner());
        int r = dlg.exec();
        // IDYES stands for YesToAll here, while plain Accepted is the single Yes; any other result
        // counts as Cancel.
        answer = r == QDialog::Accepted ? DeleteAnswer::Yes
                 : r == CConfirmDeleteDlg::IDYES ? DeleteAnswer::YesToAll
                                                 : DeleteAnswer::Cancel;
    });
    return answer;
}

QMessageBox::Icon QtPrompt::IconFor(PromptKind kind) {
    switch (kind) {
    case PromptKind::Warning: return QMessageBox::Warning;
    case PromptKind::Error: return QMessageBox::Critical;
    case PromptKind::Information: break;
    }
    return QMessageBox::Information;
}

void QtPrompt::ShowMessage(const std::string& text, const std::string& caption, PromptKind kind) {
    OnUiThread([&] {
        QMessageBox box(IconFor(kind), QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::Ok, Owner());
        box.exec();
    });
}

}  // namespace qb
