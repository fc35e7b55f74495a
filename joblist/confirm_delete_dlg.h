#pragma once
#include <QDialog>

class QLineEdit;

namespace qb {

// "Are you sure you want to delete this job?" with the job's name: Yes, Yes to all, Cancel.
class CConfirmDeleteDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDYES = 6 };  // "Yes to all" ends the dialog with this code; "Yes" with Accepted
    CConfirmDeleteDlg(const QString& jobName, QWidget* parent = nullptr);
    QLineEdit* nameBox() const { return name_; }

private:
    QLineEdit* name_;
};

}  // namespace qb
