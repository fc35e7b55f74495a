#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace qb {

// The OK and Cancel buttons of an options dialog, right-aligned in a row of their own: OK (object
// name "1", the default button) runs the dialog's accept(), its own checks included; Cancel ("2")
// its reject().
struct OkCancelRow {
    QHBoxLayout* layout;
    QPushButton* ok;
    QPushButton* cancel;
};
OkCancelRow MakeOkCancelRow(QDialog* dialog);

}  // namespace qb
