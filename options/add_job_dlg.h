#pragma once
#include <functional>

#include <QDialog>
#include <QString>

#include <optional>

#include "engine/job_redirect.h"
#include "engine/job_request.h"
#include "engine/settings.h"

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qb {

class JobListCore;
class Prompt;

// The Add new job dialog. The caller presets the fields, runs it and reads them back; the dialog
// creates nothing. With an empty URL it opens in add mode: it takes the clipboard's URL (or the
// pending one), proposes the local file by the naming rule and the defaults of the URL's scheme,
// and takes a user and password out of the URL. With a URL preset it is in modify mode.
class CAddJobDlg : public QDialog {
    Q_OBJECT
public:
    // `settings` are the view's settings (scheme defaults); `core` holds the pending dialog URL.
    CAddJobDlg(const DownloadSettings& settings, JobListCore* core, Prompt& prompt, QWidget* parent = nullptr);

    // --- fields, in exchange order after the first six ---
    QString defaultFolder, suffixList, folderList, realUrl;
    bool modifyMode = false, folderChosen = false;
    QString url, localFile;
    uint32_t pieceSize = 0, maxThreads = 1;
    QString user, password;
    bool httpAuth = false, pasv = false, useList = false, splitting = false;
    uint32_t minSplit = 2;
    QString comment;
    bool createLog = false;
    QString agent;
    bool useFileTime = false;
    // The job's speed limit in bytes per second (-1: the global LIMITRATE, 0: none) and the
    // digest its file must have ("sha256=hex", empty: none), as the boxes give them.
    int64_t limitRate = -1;
    QString checksum;
    // Set when the dialog was opened for a redirect offer: the job that moved, whose options the
    // fields were preset from and whose hop count the new job carries on.
    std::optional<RedirectOrigin> redirectOrigin;
    // What the job sends of its own (a browser's session with a caught link); the dialog shows
    // only how many cookies it holds and can drop them, never a value.
    JobRequest request;

    // Presets the add-mode fields from the settings (PATH, SURFIX, FOLDER, HTTPUSEAUTH, PASV,
    // USELIST, LOG, AGENT), as the New job command does.
    void PresetFromSettings();
    // Presets the fields from redirectOrigin as InheritRedirectOptions and RedirectLocalFile say.
    void PresetFromRedirect();
    // The opening step; exec() runs it when it has not run yet.
    void InitDialog();
    int exec() override;
    void accept() override;

    // Steps that the controls start; public for the tests.
    void UrlChanged();
    void SplitClicked();
    void ChooseFolder();
    // Takes the controls' contents into the fields with the range checks; false at the first
    // box that fails (its message shown, the focus in it; later fields keep their values).
    bool TakeOver();
    void Refresh();

    QLineEdit* urlBox() const { return url_; }
    QLineEdit* localFileBox() const { return local_; }
    QLineEdit* pieceBox() const { return piece_; }
    QLineEdit* threadsBox() const { return threads_; }
    QLineEdit* minSplitBox() const { return minSplit_; }
    QLineEdit* userBox() const { return user_; }
    QLineEdit* passwordBox() const { return password_; }
    QCheckBox* splitBox() const { return split_; }
    QCheckBox* httpAuthBox() const { return httpAuth_; }
    QPushButton* browseButton() const { return browse_; }
    QLineEdit* limitRateBox() const { return limitRate_; }
    QLineEdit* checksumBox() const { return checksum_; }
    QLabel* sessionLabel() const { return session_; }
    QPushButton* dropSessionButton() const { return dropSession_; }

    // The folder chooser used by "..."; tests replace it.
    std::function<bool(QString& folder)> chooseFolder;

private:
    void ApplySplitting();
    // Moves the request's user agent into the agent field.
    void TakeRequestAgent();
    bool TakeNumber(QLineEdit* box, uint32_t lo, uint32_t hi, uint32_t& out);

    const DownloadSettings& settings_;
    JobListCore* core_;
    Prompt& prompt_;
    bool initialized_ = false;
    QLineEdit *url_, *local_, *piece_, *threads_, *user_, *password_, *minSplit_, *comment_, *limitRate_, *checksum_;
    QCheckBox *httpAuth_, *pasv_, *useList_, *split_, *log_, *fileTime_;
    QComboBox* agent_;
    QPushButton* browse_;
    QLabel* session_;
    QPushButton* dropSession_;
};

}  // namespace qb
