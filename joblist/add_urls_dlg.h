#pragma once
#include <QDialog>

#include <map>
#include <string>

#include "engine/job_request.h"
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
    // `requests` holds the browser's session of a URL that came with one.
    CAddUrlsDlg(JobListCore& core, const QStringList& urlList, const std::map<std::string, JobRequest>& requests = {},
                QWidget* parent = nullptr);
    void accept() override;
    void SelectAll();
    void ClearAll();

    QLineEdit* sourceBox() const { return source_; }
    QTreeWidget* list() const { return list_; }

private:
    JobListCore& core_;
    std::map<std::string, JobRequest> requests_;
    QLineEdit* source_;
    QTreeWidget* list_;
};

}  // namespace qb
