#pragma once
// The ten pages of the Options sheet, in the order of its tabs. Control object names are the
// control ids the pages are known by.
#include "options/options_page.h"

class QButtonGroup;
class QGroupBox;
class QRadioButton;
class QTreeWidget;

namespace qb {

class CColorComboBox;
class DialUp;

// "File": the new jobs' defaults for HTTP and FTP, with the splitting rule.
class fileset : public OptionsPage {
    Q_OBJECT
public:
    fileset(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
    // Piece size 0 and its box disabled while splitting is on; the minimum size only then.
    void ApplySplitting();

protected:
    void InitPage() override { ApplySplitting(); }

private:
    QLineEdit *httpPiece_, *httpMin_, *ftpPiece_, *ftpMin_;
    QCheckBox *httpSplit_, *ftpSplit_;
};

// "Proxy": the HTTP and FTP proxies, with the enable rules.
class proxy : public OptionsPage {
    Q_OBJECT
public:
    proxy(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
    void ApplyEnableRules();

protected:
    void InitPage() override { ApplyEnableRules(); }

private:
    QCheckBox *enable_, *httpAuth_, *ftpAuth_, *envProxy_;
    QLabel* envInUse_;  // says when the environment's proxy is in use
    std::vector<QWidget*> proxyControls_, httpAuthControls_, ftpAuthControls_;
};

// "Timeout": the four socket time-outs.
class timeout : public OptionsPage {
    Q_OBJECT
public:
    timeout(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
};

// "Functions": the schedule, the limits and the optional functions.
class option : public OptionsPage {
    Q_OBJECT
public:
    option(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
};

// "Histogram": the rate histogram's full-scale rate and colours.
class setrate : public OptionsPage {
    Q_OBJECT
public:
    setrate(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
    CColorComboBox* colourList(int i) const { return lists_[i]; }

protected:
    void InitPage() override;
    void TakeOverExtra() override;

private:
    CColorComboBox* lists_[3];
};

// "Dial": the dial-up entry, its user and password, the test, auto dial and auto hang-up.
class mydial : public OptionsPage {
    Q_OBJECT
public:
    mydial(DownloadSettings& fields, Prompt& prompt, DialUp& dialUp, QWidget* parent = nullptr);
    QComboBox* entryList() const { return entries_; }
    QPushButton* testButton() const { return test_; }
    void OnTest();
    // The pause between the test's dial and its hang-up; tests shorten it.
    int testHoldMs = 1000;

protected:
    void InitPage() override;

private:
    DialUp& dialUp_;
    QComboBox* entries_;
    QPushButton* test_;
    QCheckBox *autoDial_, *autoHangUp_;
};

// "Save to": the suffix folder table, the default folder and the existing-file rule.
class saveto : public OptionsPage {
    Q_OBJECT
public:
    saveto(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
    QTreeWidget* table() const { return table_; }
    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnChooseDefault();
    // The Add/Modify dialog; tests replace it. False when the user cancels.
    std::function<bool(QString& suffix, QString& folder)> editRow;

protected:
    void InitPage() override;
    void TakeOverExtra() override;
    void RefreshExtra() override;

private:
    QTreeWidget* table_;
    QLineEdit* path_;
    QButtonGroup* sameFile_;
};

// "Anti-virus": the program run on each finished file.
class virus : public OptionsPage {
    Q_OBJECT
public:
    virus(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
};

// "Sound": the switch and the six event sounds.
class sound : public OptionsPage {
    Q_OBJECT
public:
    sound(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
};

// "Automation": URL catching from the clipboard and the browser.
class automation : public OptionsPage {
    Q_OBJECT
public:
    automation(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);
};

}  // namespace qb
