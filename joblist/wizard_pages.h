#pragma once
#include <QWidget>

#include <cstdint>

#include "options/property_sheet_logo.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace qb {

class Prompt;
struct DownloadSettings;

// What the wizard's pages ask for, with an HTTP and an FTP value where the two differ.
struct WizardValues {
    QString url, localFile;
    int32_t httpThreads = 0, ftpThreads = 0;
    int32_t httpPiece = 0, ftpPiece = 0;
    bool httpPart = false, ftpPart = false;
    int32_t httpMinSplit = 0, ftpMinSplit = 0;
    QString ftpUser, ftpPass, httpUser, httpPass;
    bool httpAuth = false;
    QString agent;
};

// The presets: the settings as the pages name them. The piece sizes start with the minimum
// splittable sizes, not with the settings' piece sizes.
WizardValues WizardPresets(const DownloadSettings& s);

// A page of the wizard: it offers its buttons when it is shown and takes its boxes into the
// values when it is left. A box without an integer, or outside the Add new job dialog's range,
// keeps the page.
class WizardPage : public QWidget, public SheetPage {
public:
    WizardPage(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt, unsigned buttons);
    void OnSetActive() override;

protected:
    QLineEdit* NumberBox(int32_t value, const char* id);
    bool TakeNumber(QLineEdit* box, int32_t lo, int32_t hi, int32_t& out);

    WizardValues& v_;

private:
    CPropertySheetWithLogoDlg& sheet_;
    Prompt& prompt_;
    unsigned buttons_;
};

// Page 1: the URL, with how to copy one from a browser.
class askurl : public WizardPage {
public:
    askurl(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    void OnSetActive() override;
    bool OnKillActive() override;

private:
    QLineEdit* url_;
};

// Page 2: the local file with its path.
class askfile : public WizardPage {
public:
    askfile(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QLineEdit* file_;
};

// Page 3: the number of threads for an HTTP and for an FTP file.
class askthread : public WizardPage {
public:
    askthread(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QLineEdit *http_, *ftp_;
};

// Page 4: the piece size in K for an HTTP and for an FTP file.
class threadonce : public WizardPage {
public:
    threadonce(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QLineEdit *http_, *ftp_;
};

// Page 5: whether a job is divided, and the minimum size for dividing, per protocol.
class askhelp : public WizardPage {
public:
    askhelp(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QCheckBox *httpPart_, *ftpPart_;
    QLineEdit *httpMin_, *ftpMin_;
};

// Page 6: the FTP and HTTP logins and the HTTP authorization switch.
class askuser : public WizardPage {
public:
    askuser(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QLineEdit *ftpUser_, *ftpPass_, *httpUser_, *httpPass_;
    QCheckBox* httpAuth_;
};

// Page 7: the HTTP agent, typed or picked.
class askagent : public WizardPage {
public:
    askagent(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
    bool OnKillActive() override;

private:
    QComboBox* agent_;
};

// Page 8: nothing to ask; Finish makes the job.
class asklast : public WizardPage {
public:
    asklast(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt);
};

}  // namespace qb
