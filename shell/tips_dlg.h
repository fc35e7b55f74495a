#pragma once
#include <QDialog>
#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qb {

class ProfileStore;
class Prompt;
class TipFile;

// One tip at a time from the tips file, continuing where the last run stopped. Constructing it
// reads a tip even when it is not shown, so every start advances the tips by one.
class CTipsDlg : public QDialog {
    Q_OBJECT
public:
    CTipsDlg(ProfileStore& store, Prompt& prompt, const QString& path, QWidget* parent = nullptr);
    ~CTipsDlg() override;
    bool showAtStartup() const;
    QString tipText() const;
    QPushButton* nextButton() const { return next_; }
    QCheckBox* startupBox() const { return startup_; }
    void Next();
    // "&Close": stores the check box as the start-up option.
    void accept() override;

private:
    std::unique_ptr<TipFile> tips_;
    QLabel* text_;
    QCheckBox* startup_;
    QPushButton* next_;
};

}  // namespace qb
