#pragma once
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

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
    // The job's cookies by count only (0: the row is hidden); dropCookies is set when the user
    // drops them.
    void ShowCookies(size_t count);
    bool dropCookies = false;
    QPushButton* dropCookiesButton() const { return dropCookies_; }

private:
    Prompt& prompt_;
    QLineEdit *piece_, *threads_;
    QLabel* cookies_;
    QPushButton* dropCookies_;
};

}  // namespace qb
