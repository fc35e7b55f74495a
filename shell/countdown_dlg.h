#pragma once
#include <QDialog>

class QLineEdit;
class QTimer;

namespace qb {

// The ten-second confirmation before an automatic hang-up or shutdown: accepted by its action
// button or when the time runs out, rejected by Cancel or by closing it.
class CountdownDlg : public QDialog {
    Q_OBJECT
public:
    CountdownDlg(uint32_t textId, uint32_t buttonId, QWidget* parent);
    int secondsLeft() const { return seconds_; }
    void Tick();

protected:
    void reject() override;

private:
    int seconds_ = 10;
    QLineEdit* field_;
    QTimer* timer_;
};

// "The connection will terminate in ten seconds", "Hang up" / "Cancel".
class CHangupCountdownDlg : public CountdownDlg {
    Q_OBJECT
public:
    explicit CHangupCountdownDlg(QWidget* parent = nullptr);
};

// "The computer will shutdown in ten seconds.", "Shutdown" / "Cancel".
class CShutdownCountdownDlg : public CountdownDlg {
    Q_OBJECT
public:
    explicit CShutdownCountdownDlg(QWidget* parent = nullptr);
};

}  // namespace qb
