#pragma once
#include <QDialog>
#include <QString>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace qb {

class DialUp;

// The dial dialog: dials an entry with a number of tries and a pause between them, or hangs a
// connection up (hang-up mode, given a handle). Accepted when connected, rejected otherwise; the
// handle, the last error, its text and the cancelled flag stay for the caller.
class CDialDlg : public QDialog {
    Q_OBJECT
public:
    // Dial mode.
    CDialDlg(DialUp& dialUp, const std::string& entry, const std::string& user, const std::string& password,
             int tries, int pause, QWidget* parent = nullptr);
    // Hang-up mode.
    CDialDlg(DialUp& dialUp, const std::string& handle, QWidget* parent = nullptr);

    std::string handle;
    int lastError = 0;
    QString errorText;
    bool cancelled = false;
    QString statusText() const;
    // Each status text in the order shown, for the tests.
    const QStringList& statusHistory() const { return history_; }

    // The bound on the wait for the system to release a connection; past it, it counts as gone.
    static constexpr int kReleaseLimitMs = 30000;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    CDialDlg(DialUp& dialUp, QWidget* parent);
    void OnDialStart();
    void OnDialEvent(uint32_t state, int error, const QString& text);
    void OnHangupPhase(int phase);
    void OnPauseTick();
    void PollLine();
    void Show(const QString& text);

    DialUp& dialUp_;
    std::string entry_, user_, password_;
    int triesLeft_ = 1, pause_ = 5, countdown_ = 0;
    bool started_ = false, dialling_ = false;
    uint32_t lastState_ = 0;
    QLabel* status_;
    QPushButton* cancel_;
    QTimer* pauseTimer_;
    QTimer* lineTimer_;
    QStringList history_;
};

}  // namespace qb
