/*
 * Builds the button row that the job dialogs place in their layouts.
 */
#include "joblist/dialog_buttons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace qb {

QDialogButtonBox* OkCancelButtons(QDialog* dialog, uint32_t okId, uint32_t cancelId) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr(okId));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr(cancelId));
    // accept is virtual, so OK runs a dialog's own override, such as CBatchJobsDlg::accept, which
    // decides whether to close.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

}  // namespace qb
