/*
 * Runs a dial or a hang-up as a chain of short steps on the event loop, so the dialog can repaint
 * between them. A dial goes from OnDialStart to PollLine, which passes changes to OnDialEvent;
 * that accepts on a connection or sends an error to OnHangupPhase. After the hang-up the dialog
 * either closes or counts down in OnPauseTick and dials again. The handle steers the chain: while
 * it is set there is a line to release, and once it is cleared a new dial or a plain close may
 * follow.
 */
#include "options/dial_dlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/job_list_core.h"
#include "gui/ui_common.h"

namespace qb {

CDialDlg::CDialDlg(DialUp& dialUp, QWidget* parent)
    : QDialog(parent), dialUp_(dialUp), status_(new QLabel(this)), cancel_(new QPushButton(Tr(IDS_CANCEL), this)),
      pauseTimer_(new QTimer(this)), lineTimer_(new QTimer(this)) {
    setObjectName("CDialDlg");
    setWindowTitle(Tr(IDS_DIAL_TITLE));
    status_->setObjectName("1001");
    status_->setMinimumWidth(260);
    cancel_->setObjectName("IDCANCEL");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, &CDialDlg::reject);
    pauseTimer_->setInterval(1000);
    connect(pauseTimer_, &QTimer::timeout, this, &CDialDlg::OnPauseTick);
    // NetworkManager reports a line's state as a property: it is read ten times a second and
    // each change arrives here as the dial event would.
    lineTimer_->setInterval(100);
    connect(lineTimer_, &QTimer::timeout, this, &CDialDlg::PollLine);
}

CDialDlg::CDialDlg(DialUp& dialUp, const std::string& entry, const std::string& user, const std::string& password,
                   int tries, int pause, QWidget* parent)
    : CDialDlg(dialUp, parent) {
    entry_ = entry;
    user_ = user;
    password_ = password;
    triesLeft_ = tries;
    pause_ = pause;
}

// The tries stay at their default of 1, so the dialog closes after the one hang-up.
CDialDlg::CDialDlg(DialUp& dialUp, const std::string& h, QWidget* parent) : CDialDlg(dialUp, parent) {
    handle = h;
}

QString CDialDlg::statusText() const { return status_->text(); }

void CDialDlg::Show(const QString& text) {
    status_->setText(text);
    history_.push_back(text);
}

void CDialDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A dialog can be shown more than once; the flag keeps a later show from starting a second
    // dial.
    if (started_) return;
    started_ = true;
    QTimer::singleShot(0, this, &CDialDlg::OnDialStart);
}

void CDialDlg::OnDialStart() {
    // A handle at this point means hang-up mode, since the hang-up clears it before each retry.
    if (!handle.empty()) {
        Show(Tr(IDS_HANGING_UP));
        QTimer::singleShot(0, this, [this] { OnHangupPhase(0); });
        return;
    }
    Show(QString("%1 (%2)").arg(Tr(IDS_DIALING)).arg(triesLeft_));
    std::string text;
    int r = dialUp_.Dial(entry_, user_, password_, handle, text);
    if (r != 0) {
        lastError = r;
        errorText = QString::fromStdString(text);
        QTimer::singleShot(0, this, [this] { OnHangupPhase(0); });
        return;
    }
    dialling_ = true;
    // Forgets the last try's state, so that the first nonzero state of this one counts as a
    // change.
    lastState_ = 0;
    lineTimer_->start();
}

void CDialDlg::PollLine() {
    if (!dialling_) return;
    uint32_t state = 0;
    int error = 0;
    std::string text;
    int r = dialUp_.ConnectStatus(handle, state, error, text);
    if (r == kDialInvalidHandle) {
        // The line went away before it was made.
        OnDialEvent(DialDisconnected, kDialInvalidHandle, Tr(IDS_DIAL_FAILED));
    } else if (r == 0 && (state != lastState_ || error != 0)) {
        lastState_ = state;
        OnDialEvent(state, error, QString::fromStdString(text));
    }
}

void CDialDlg::OnDialEvent(uint32_t state, int error, const QString& text) {
    QString shown = statusText();
    switch (state) {
    case DialAuthenticate: shown = Tr(IDS_DIAL_AUTHENTICATE); break;
    case DialLoggingIn: shown = Tr(IDS_DIAL_LOGGING_IN); break;
    case DialConnected: shown = Tr(IDS_DIAL_OPENING); break;
    case DialDisconnected: shown = Tr(IDS_DIAL_CLOSING); break;
    default: break;
    }
    // An event without an error sets this back to 0, so a connection after a failed try does not
    // report the old code.
    lastError = error;
    if (shown != statusText()) Show(shown);
    if (error != 0) {
        dialling_ = false;
        lineTimer_->stop();
        errorText = text;
        QTimer::singleShot(0, this, [this] { OnHangupPhase(0); });
    } else if (state & DialConnected) {
        // Polling stops before accept, and the handle stays set because the caller now has the
        // line to hang up.
        dialling_ = false;
        lineTimer_->stop();
        accept();
    }
}

void CDialDlg::OnHangupPhase(int phase) {
    if (phase == 0) {
        // reject may have shown this text already; the test keeps it from entering the history
        // twice.
        if (statusText() != Tr(IDS_HANGING_UP)) Show(Tr(IDS_HANGING_UP));
        if (!handle.empty()) dialUp_.HangUp(handle);
        QTimer::singleShot(0, this, [this] { OnHangupPhase(1); });
        return;
    }
    if (!handle.empty()) {
        // Waits until the system has released the line, with a bound the old service lacked.
        QElapsedTimer waited;
        waited.start();
        uint32_t state = 0;
        int error = 0;
        std::string text;
        // The wait runs on the dialog's own thread, so no click or timer is handled until it ends.
        while (dialUp_.ConnectStatus(handle, state, error, text) != kDialInvalidHandle && waited.elapsed() < kReleaseLimitMs)
            QThread::msleep(20);
    }
    Show(Tr(IDS_DISCONNECTED));
    handle.clear();
    // The count includes the try that just ended: with 3 tries, failures at 3 and 2 dial again and
    // the one at 1 closes.
    if (triesLeft_ <= 1 || cancelled) {
        QDialog::reject();
        return;
    }
    --triesLeft_;
    countdown_ = pause_;
    pauseTimer_->start();
}

void CDialDlg::OnPauseTick() {
    Show(QString("%1 (%2)").arg(Tr(IDS_WAITING_TO_DIAL)).arg(countdown_));
    // The number is shown before it is tested, so a pause of 2 shows 2, 1 and 0 on three ticks and
    // dials on the third.
    if (countdown_ == 0) {
        pauseTimer_->stop();
        QTimer::singleShot(0, this, &CDialDlg::OnDialStart);
    }
    --countdown_;
}

void CDialDlg::reject() {
    // With no line to release, as during the pause between tries, the dialog can close at once.
    if (handle.empty()) {
        pauseTimer_->stop();
        lineTimer_->stop();
        QDialog::reject();
        return;
    }
    if (cancelled) return;
    cancel_->setEnabled(false);
    dialling_ = false;
    lineTimer_->stop();
    Show(Tr(IDS_HANGING_UP));
    dialUp_.HangUp(handle);
    // Makes the hang-up's second phase close the dialog even when tries are left, and makes a
    // repeated cancel return early.
    cancelled = true;
    errorText = Tr(IDS_CANCEL_BY_USER);
    QTimer::singleShot(0, this, [this] { OnHangupPhase(0); });
}

}  // namespace qb
