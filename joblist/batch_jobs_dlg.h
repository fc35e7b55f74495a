#pragma once
#include <QDialog>

class QLineEdit;

namespace qb {

class JobListCore;
class Prompt;

// "Add a batch of jobs": a URL pattern with one "*" and a range of numbers become a numbered
// series of jobs, added in increasing order through the job list's direct add.
class CBatchJobsDlg : public QDialog {
    Q_OBJECT
public:
    CBatchJobsDlg(JobListCore& core, Prompt& prompt, QWidget* parent = nullptr);
    void accept() override;

    QLineEdit* patternBox() const { return pattern_; }
    QLineEdit* fromBox() const { return from_; }
    QLineEdit* toBox() const { return to_; }
    QLineEdit* digitsBox() const { return digits_; }

private:
    JobListCore& core_;
    Prompt& prompt_;
    QLineEdit *pattern_, *from_, *to_, *digits_;
};

}  // namespace qb
