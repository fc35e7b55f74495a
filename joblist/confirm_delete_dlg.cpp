/*
 * Shows the job's name in a read-only box and reports the answer purely through the dialog's
 * result code; it deletes nothing itself.
 */
#include "joblist/confirm_delete_dlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui_common.h"

namespace qb {

CConfirmDeleteDlg::CConfirmDeleteDlg(const QString& jobName, QWidget* parent) : QDialog(parent) {
    setObjectName("CConfirmDeleteDlg");
    setWindowTitle(Tr(IDS_CONFIRM));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr(IDS_CONFIRM_DELETE), this));
    name_ = new QLineEdit(jobName, this);
    name_->setObjectName("1000");
    name_->setReadOnly(true);
    name_->setMinimumWidth(360);
    layout->addWidget(name_);
    auto* buttons = new QHBoxLayout;
    auto* yes = new QPushButton(Tr(IDS_YES), this);
    yes->setObjectName("IDOK");
    auto* all = new QPushButton(Tr(IDS_YES_TO_ALL), this);
    all->setObjectName("1083");
    auto* cancel = new QPushButton(Tr(IDS_CANCEL), this);
    cancel->setObjectName("IDCANCEL");
    // Enter answers Yes, while Escape ends in reject just as Cancel does.
    yes->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(all);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    // Code 6 differs from Accepted (1) and Rejected (0), so a caller has to test for it
    // separately: comparing the result with Accepted alone would miss this answer.
    connect(all, &QPushButton::clicked, this, [this] { done(IDYES); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace qb
