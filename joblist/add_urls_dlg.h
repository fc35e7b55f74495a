#pragma once
#include <QDialog>
#include <QStringList>

class QLineEdit;
class QTreeWidget;

namespace qb {

class JobListCore;

// "Add URLs": the links a browser handed over (the source page, then URL and comment pairs),
// with a check box each; the ticked rows become jobs, first to last.
class CAddUrlsDlg : public QDialog {
    Q_OBJECT
public:
    CAddUrlsDlg(JobListCore& core, const QStringList& urlList, QWidget* parent = nullptr);
    void accept() override;
    void SelectAll();
    void ClearAll();

    QLineEdit* sourceBox() const { return source_; }
    QTreeWidget* list() const { return list_; }

private:
    JobListCore& core_;
    QLineEdit* source_;
    QTreeWidget* list_;
};

}  // namespace qb
