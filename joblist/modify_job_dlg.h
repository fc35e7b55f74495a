#pragma once
#include <QDialog>

class QLineEdit;

namespace qb {

class Prompt;

// "Modify": the piece size and thread count of a job that has begun downloading; the rest of
// its record and its blocks stay.
class CModifyJobDlg : public QDialog {
    Q_OBJECT
public:
    CModifyJobDlg(uint32_t pieceSize, uint32_t maxThreads, Prompt& prompt, QWidget* parent = nullptr);
    void accept() override;
    uint32_t pieceSize, maxThreads;
    QLineEdit* pieceBox() const { return piece_; }
    QLineEdit* threadsBox() const { return threads_; }

private:
    Prompt& prompt_;
    QLineEdit *piece_, *threads_;
};

}  // namespace qb
