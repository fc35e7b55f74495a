/*
 * Shows a confirmation that counts down by a one-second timer and accepts by itself at the end.
 * The base class holds the layout, the timer and the counter; the two derived dialogs supply just
 * their texts and object names. The caller reads the outcome from the dialog's result.
 */
#include "shell/countdown_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/ui_common.h"

namespace qb {

CountdownDlg::CountdownDlg(uint32_t textId, uint32_t buttonId, QWidget* parent)
    : QDialog(parent), field_(new QLineEdit(this)), timer_(new QTimer(this)) {
    setWindowTitle(Tr(IDS_CONFIRM));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr(textId), this));
    field_->setObjectName("1000");
    field_->setReadOnly(true);
    field_->setText(QString::number(seconds_));
    layout->addWidget(field_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(Tr(buttonId), this);
    ok->setObjectName("IDOK");
    // Enter must never start the action (power off, hang up): Cancel is the default and has
    // the focus, and the action button never becomes the default by taking the focus.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(Tr(IDS_CANCEL), this);
    cancel->setObjectName("IDCANCEL");
    cancel->setDefault(true);
    cancel->setFocus();
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // reject is virtual, so the Cancel button and Qt's own ways of dismissing a dialog, such as
    // Escape, end in the same override.
    connect(cancel, &QPushButton::clicked, this, &CountdownDlg::reject);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &CountdownDlg::Tick);
    // The time runs from construction, not from showing, so build the dialog right before exec.
    timer_->start();
}

// Starting from 10, the first ten ticks show 9 down to 0 and the eleventh accepts, so the 0 stays
// visible for one interval.
void CountdownDlg::Tick() {
    if (seconds_ > 0) {
        field_->setText(QString::number(--seconds_));
        return;
    }
    timer_->stop();
    accept();
}

void CountdownDlg::reject() {
    // Stopped first, so that no later tick can accept a dialog already refused.
    timer_->stop();
    QDialog::reject();
}

CHangupCountdownDlg::CHangupCountdownDlg(QWidget* parent) : CountdownDlg(IDS_HANGUP_COUNTDOWN, IDS_BTN_HANGUP, parent) {
    setObjectName("CHangupCountdownDlg");
}

CShutdownCountdownDlg::CShutdownCountdownDlg(QWidget* parent)
    : CountdownDlg(IDS_SHUTDOWN_COUNTDOWN, IDS_BTN_SHUTDOWN, parent) {
    setObjectName("CShutdownCountdownDlg");
}

}  // namespace qb
