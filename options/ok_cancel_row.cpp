#include "options/ok_cancel_row.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "gui/ui_common.h"

namespace qb {

OkCancelRow MakeOkCancelRow(QDialog* dialog) {
    OkCancelRow row{new QHBoxLayout, new QPushButton(Tr(IDS_BTN_OK), dialog), new QPushButton(Tr(IDS_BTN_CANCEL), dialog)};
    row.ok->setObjectName("1");
    row.ok->setDefault(true);
    row.cancel->setObjectName("2");
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    // accept is virtual: a dialog that checks its fields first gets its own.
    QObject::connect(row.ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace qb
