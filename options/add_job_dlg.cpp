/*
 * Runs the dialog that describes one download job, either a new one or, when a URL is set
 * beforehand, an existing one to modify. Its public fields hold the job's values: Refresh copies
 * them into the boxes and TakeOver copies the boxes back with checks. Code that changes a field
 * must therefore call Refresh before anything that calls TakeOver, or the old box text overwrites
 * the change. Editing the URL runs UrlChanged, which proposes a local file and, for a new job, the
 * options that suit the URL. A redirected job then puts its inherited options over those.
 */
#include "options/add_job_dlg.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <optional>

#include "options/ok_cancel_row.h"
#include "engine/checksum.h"
#include "engine/file_placement.h"
#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/prompt.h"
#include "engine/rate_limit.h"
#include "engine/url_credentials.h"
#include "gui/ui_common.h"
#include "options/select_dir_dlg.h"

namespace qb {
namespace {

bool StartsNoCase(const QString& s, const char* prefix) { return s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive); }

// Only sets the box up; the digits and the range are checked by TakeNumber when the dialog is
// taken over.
QLineEdit* NumberBox(QWidget* parent, const char* id) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(id);
    box->setMaximumWidth(90);
    return box;
}

QCheckBox* Check(uint32_t text, QWidget* parent, const char* id) {
    auto* box = new QCheckBox(Tr(text), parent);
    box->setObjectName(id);
    return box;
}

}  // namespace

// The constructor only builds the widgets. The values arrive with the first Refresh in InitDialog,
// so fields set between construction and exec() still count. The settings and the prompt are kept
// by reference and must outlive the dialog.
CAddJobDlg::CAddJobDlg(const DownloadSettings& settings, JobListCore* core, Prompt& prompt, QWidget* parent)
    : QDialog(parent), settings_(settings), core_(core), prompt_(prompt) {
    setObjectName("CAddJobDlg");
    setWindowTitle(Tr(IDS_ADDJOB_TITLE));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QGridLayout;
    url_ = new QLineEdit(this);
    url_->setObjectName("1000");
    url_->setMinimumWidth(420);
    local_ = new QLineEdit(this);
    local_->setObjectName("1001");
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName("1033");
    browse_->setFixedWidth(32);
    comment_ = new QLineEdit(this);
    comment_->setObjectName("1021");
    top->addWidget(new QLabel(Tr(IDS_LBL_URL), this), 0, 0);
    top->addWidget(url_, 0, 1, 1, 2);
    top->addWidget(new QLabel(Tr(IDS_LBL_SAVEAS), this), 1, 0);
    top->addWidget(local_, 1, 1);
    top->addWidget(browse_, 1, 2);
    top->addWidget(new QLabel(Tr(IDS_LBL_COMMENT), this), 2, 0);
    top->addWidget(comment_, 2, 1, 1, 2);
    limitRate_ = new QLineEdit(this);
    limitRate_->setObjectName("limitrate");
    limitRate_->setPlaceholderText(Tr(IDS_ADDJOB_LIMIT_GLOBAL));
    limitRate_->setToolTip(Tr(IDS_ADDJOB_LIMIT_HINT));
    checksum_ = new QLineEdit(this);
    checksum_->setObjectName("checksum");
    auto* limitLabel = new QLabel(Tr(IDS_ADDJOB_LIMIT_LABEL), this);
    limitLabel->setBuddy(limitRate_);
    auto* checksumLabel = new QLabel(Tr(IDS_ADDJOB_CHECKSUM_LABEL), this);
    checksumLabel->setBuddy(checksum_);
    top->addWidget(limitLabel, 3, 0);
    top->addWidget(limitRate_, 3, 1, 1, 2);
    top->addWidget(checksumLabel, 4, 0);
    top->addWidget(checksum_, 4, 1, 1, 2);
    // The browser's session that came with a caught link: its count only, and a way to drop it.
    session_ = new QLabel(this);
    session_->setObjectName("session");
    dropSession_ = new QPushButton(Tr(IDS_DROP_COOKIES), this);
    dropSession_->setObjectName("dropsession");
    auto* sessionRow = new QHBoxLayout;
    sessionRow->addWidget(session_, 1);
    sessionRow->addWidget(dropSession_);
    top->addLayout(sessionRow, 5, 0, 1, 3);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* prefs = new QGroupBox(Tr(IDS_GRP_PREFS), this);
    auto* pg = new QGridLayout(prefs);
    piece_ = NumberBox(prefs, "1003");
    threads_ = NumberBox(prefs, "1004");
    split_ = Check(IDS_CHK_SPLIT, prefs, "1041");
    minSplit_ = NumberBox(prefs, "1020");
    pg->addWidget(new QLabel(Tr(IDS_LBL_PIECE), prefs), 0, 0);
    pg->addWidget(piece_, 0, 1);
    pg->addWidget(new QLabel(Tr(IDS_LBL_THREADS), prefs), 1, 0);
    pg->addWidget(threads_, 1, 1);
    pg->addWidget(split_, 2, 0);
    pg->addWidget(minSplit_, 2, 1);
    middle->addWidget(prefs);

    auto* auth = new QGroupBox(Tr(IDS_GRP_AUTH), this);
    auto* ag = new QGridLayout(auth);
    user_ = new QLineEdit(auth);
    user_->setObjectName("1017");
    password_ = new QLineEdit(auth);
    password_->setObjectName("1018");
    password_->setEchoMode(QLineEdit::Password);
    ag->addWidget(new QLabel(Tr(IDS_LBL_USER), auth), 0, 0);
    ag->addWidget(user_, 0, 1);
    ag->addWidget(new QLabel(Tr(IDS_LBL_PASSWORD), auth), 1, 0);
    ag->addWidget(password_, 1, 1);
    middle->addWidget(auth);
    layout->addLayout(middle);

    auto* options = new QGroupBox(Tr(IDS_GRP_OPTIONS), this);
    auto* og = new QGridLayout(options);
    httpAuth_ = Check(IDS_CHK_HTTPAUTH, options, "1007");
    pasv_ = Check(IDS_CHK_PASV, options, "1019");
    useList_ = Check(IDS_CHK_USELIST, options, "1022");
    log_ = Check(IDS_CHK_LOG, options, "1063");
    fileTime_ = Check(IDS_CHK_FILETIME, options, "1069");
    agent_ = new QComboBox(options);
    agent_->setObjectName("1026");
    agent_->setEditable(true);
    agent_->addItem(QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)"));
    agent_->addItem(QStringLiteral("Quillaby"));
    og->addWidget(httpAuth_, 0, 0);
    og->addWidget(log_, 0, 1);
    og->addWidget(pasv_, 1, 0);
    og->addWidget(fileTime_, 1, 1);
    og->addWidget(useList_, 2, 0, 1, 2);
    auto* agentRow = new QHBoxLayout;
    agentRow->addWidget(new QLabel(Tr(IDS_LBL_AGENT), options));
    agentRow->addWidget(agent_, 1);
    og->addLayout(agentRow, 3, 0, 1, 2);
    layout->addWidget(options);

    layout->addLayout(MakeOkCancelRow(this).layout);

    // textEdited, not textChanged: the dialog's own changes to the box never start the step.
    connect(url_, &QLineEdit::textEdited, this, &CAddJobDlg::UrlChanged);
    // The clicked signal comes from the user alone, so the setChecked in Refresh does not start
    // SplitClicked.
    connect(split_, &QCheckBox::clicked, this, &CAddJobDlg::SplitClicked);
    connect(browse_, &QPushButton::clicked, this, &CAddJobDlg::ChooseFolder);
    connect(dropSession_, &QPushButton::clicked, this, [this] {
        // Only the cookies go; the rest of the request is still sent with the job. The count is
        // then 0, and Refresh hides the label and this button.
        request.cookie.clear();
        Refresh();
    });

    // The picker is a replaceable function; ChooseFolder treats an empty one like a cancelled
    // choice.
    chooseFolder = [this](QString& folder) { return ChooseFolderInDialog(folder, prompt_, this); };
}

// Fills fields only, not boxes. It has to run before exec(), because InitDialog goes straight on
// to propose a local path from the default folder and the two lists read here.
void CAddJobDlg::PresetFromSettings() {
    defaultFolder = QString::fromStdString(settings_.PATH);
    suffixList = QString::fromStdString(settings_.SURFIX);
    folderList = QString::fromStdString(settings_.FOLDER);
    httpAuth = settings_.HTTPUSEAUTH != 0;
    pasv = settings_.PASV != 0;
    useList = settings_.USELIST != 0;
    createLog = settings_.LOG != 0;
    agent = QString::fromStdString(settings_.AGENT);
}

// The counterpart of TakeOver. Setting text from code does not emit textEdited, so filling the URL
// box here does not run UrlChanged again.
void CAddJobDlg::Refresh() {
    url_->setText(url);
    local_->setText(localFile);
    piece_->setText(QString::number(pieceSize));
    threads_->setText(QString::number(maxThreads));
    user_->setText(user);
    password_->setText(password);
    httpAuth_->setChecked(httpAuth);
    pasv_->setChecked(pasv);
    useList_->setChecked(useList);
    split_->setChecked(splitting);
    minSplit_->setText(QString::number(minSplit));
    comment_->setText(comment);
    log_->setChecked(createLog);
    agent_->setCurrentText(agent);
    fileTime_->setChecked(useFileTime);
    // A negative limit means that the job follows the settings and is shown as an empty box; 0 is
    // a value of its own and appears as "0".
    limitRate_->setText(limitRate < 0 ? QString() : QString::number(limitRate));
    checksum_->setText(checksum);
    const size_t cookies = CookieCount(request.cookie);
    session_->setText(QString::fromStdString(FormatString(LoadString(IDS_BROWSER_COOKIES), {std::to_string(cookies)})));
    session_->setVisible(cookies > 0);
    dropSession_->setVisible(cookies > 0);
}

// Accepts plain digits only and writes out only on success. For the thread box, "+5" or 4294967296
// gets the message about a positive integer, while 2000 is a proper number outside 1 to 1000 and
// gets the range message.
bool CAddJobDlg::TakeNumber(QLineEdit* box, uint32_t lo, uint32_t hi, uint32_t& out) {
    QString text = box->text().trimmed();
    bool ok = !text.isEmpty();
    // isDigit is also true for the digits of other scripts, so the code point is limited to ASCII
    // as well.
    for (QChar c : text) ok = ok && c.isDigit() && c.unicode() < 128;
    qulonglong v = ok ? text.toULongLong(&ok) : 0;
    if (!ok || v > 0xFFFFFFFFull) {
        prompt_.ShowMessage(LoadString(IDS_POSITIVE_INTEGER), LoadString(IDS_APP_NAME), PromptKind::Warning);
        box->setFocus();
        box->selectAll();
        return false;
    }
    if (v < lo || v > hi) {
        prompt_.ShowMessage(FormatString(LoadString(IDS_INTEGER_RANGE), {std::to_string(lo), std::to_string(hi)}),
                            LoadString(IDS_APP_NAME), PromptKind::Warning);
        box->setFocus();
        box->selectAll();
        return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// Stops at the first box it refuses. Fields above that box are already updated and those below
// keep their old values: with a minimum split of 1, the new thread count is taken but the new
// comment is not.
bool CAddJobDlg::TakeOver() {
    url = url_->text();
    localFile = local_->text();
    if (!TakeNumber(piece_, 0, 1000000, pieceSize)) return false;
    if (!TakeNumber(threads_, 1, 1000, maxThreads)) return false;
    user = user_->text();
    password = password_->text();
    httpAuth = httpAuth_->isChecked();
    pasv = pasv_->isChecked();
    useList = useList_->isChecked();
    splitting = split_->isChecked();
    if (!TakeNumber(minSplit_, 2, 1000000, minSplit)) return false;
    comment = comment_->text();
    createLog = log_->isChecked();
    agent = agent_->currentText();
    useFileTime = fileTime_->isChecked();
    // An empty limit box follows the settings; anything else must be a rate.
    const QString rateText = limitRate_->text().trimmed();
    // The -1 stands for "no limit of its own" and is what Refresh turns back into an empty box.
    const auto rate = rateText.isEmpty() ? std::optional<int64_t>(-1) : ParseRate(rateText.toStdString());
    if (!rate) {
        prompt_.ShowMessage(LoadString(IDS_CLI_BAD_RATE), LoadString(IDS_APP_NAME));
        limitRate_->setFocus();
        return false;
    }
    limitRate = *rate;
    const QString sumText = checksum_->text().trimmed();
    const auto sum = sumText.isEmpty() ? std::nullopt : ParseChecksum(sumText.toStdString());
    if (!sumText.isEmpty() && !sum) {
        prompt_.ShowMessage(LoadString(IDS_CLI_BAD_CHECKSUM), LoadString(IDS_APP_NAME));
        checksum_->setFocus();
        return false;
    }
    // Stores the text made from the parsed checksum, not the typed one, so what the job receives
    // has been through ParseChecksum.
    checksum = sum ? QString::fromStdString(ChecksumText(*sum)) : QString();
    return true;
}

// Decides what the dialog starts with. A URL already set means modify mode, and nothing is looked
// up. Otherwise the clipboard may offer a URL, and a pending job from the core replaces it
// together with the comment.
void CAddJobDlg::InitDialog() {
    // A second exec() keeps the fields as they are and does not take another pending job.
    if (initialized_) return;
    initialized_ = true;
    // Runs before the first Refresh, so that an agent set by the caller already shows in the box.
    TakeRequestAgent();
    Refresh();
    url_->setFocus();
    if (!url.isEmpty()) {
        modifyMode = true;
        setWindowTitle(Tr(IDS_MODIFY_TITLE));
        return;
    }
    if (QClipboard* clip = QGuiApplication::clipboard()) {
        // Only the first line: a URL never holds a line break, and several copied lines would
        // otherwise become one job name that breaks the job list apart.
        QString text = clip->text().trimmed();
        const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
        if (lineEnd >= 0) text = text.left(lineEnd).trimmed();
        // The test is on the prefix alone, so https passes as well; any other clipboard text
        // leaves the URL empty.
        url = (StartsNoCase(text, "http") || StartsNoCase(text, "ftp")) ? text : QString();
    }
    JobListCore::PendingJob pending;
    // The core may be null, and then only the clipboard can supply a URL.
    if (core_ && core_->TakePendingJob(pending)) {
        url = QString::fromStdString(pending.url);
        comment = QString::fromStdString(pending.comment);
        redirectOrigin = std::move(pending.origin);
        // A redirect's new job sends what the moved one sent, less the credentials another
        // origin is not to see; a handed-over URL brings its own.
        if (redirectOrigin) {
            request = RequestOfRecord(redirectOrigin->record);
            DropCredentialsOnOtherOrigin(request, redirectOrigin->record.RequestUrl(), pending.url);
        } else {
            request = std::move(pending.request);
        }
    }
    // Needed before UrlChanged, which begins by reading the boxes: without it the empty URL box
    // would wipe out the URL just set.
    Refresh();
    UrlChanged();
    // Runs after UrlChanged, whose result it builds on: the real URL, login and proposed file
    // found for the new address.
    if (redirectOrigin) PresetFromRedirect();
    // Last: a redirect's presets put the moved job's AGENT in the box, and its own agent wins.
    if (!request.userAgent.empty()) {
        TakeRequestAgent();
        agent_->setCurrentText(agent);
    }
}

// Fills a scratch record with what UrlChanged found for the new URL, lets InheritRedirectOptions
// merge the moved job's options into it, and copies the result back to the fields.
void CAddJobDlg::PresetFromRedirect() {
    JobRecord r;
    r.URLNAME = JobListCore::JobNameFromUrl(url.toStdString());
    r.REALURLNAME = realUrl.toStdString();
    r.USER = user.toStdString();
    r.PASS = password.toStdString();
    r.HTTPUSEAUTH = httpAuth;
    InheritRedirectOptions(r, redirectOrigin->record);
    // When no file name comes from the moved job, the path proposed by UrlChanged stays.
    if (auto file = RedirectLocalFile(redirectOrigin->record, r.URLNAME, settings_)) localFile = QString::fromStdString(*file);
    comment = QString::fromStdString(r.COMMENT);
    agent = QString::fromStdString(r.AGENT);
    maxThreads = r.MAXNUM;
    pieceSize = r.THREADSIZE;
    splitting = r.PART != 0;
    minSplit = r.PARTSIZE;
    useFileTime = r.MFILETIME != 0;
    createLog = r.LOG != 0;
    pasv = r.PASV != 0;
    useList = r.USELIST != 0;
    limitRate = r.LIMITRATE;
    checksum = QString::fromStdString(r.CHECKSUM);
    user = QString::fromStdString(r.USER);
    password = QString::fromStdString(r.PASS);
    httpAuth = r.HTTPUSEAUTH != 0;
    Refresh();
    // The boxes are switched directly because ApplySplitting would also set the piece size to 0,
    // and here the inherited one is to stay.
    piece_->setEnabled(!splitting);
    minSplit_->setEnabled(splitting);
}

int CAddJobDlg::exec() {
    // Has to come before the base exec(), which returns only when the dialog is closed.
    InitDialog();
    raise();
    activateWindow();
    return QDialog::exec();
}

void CAddJobDlg::UrlChanged() {
    TakeOver();  // a failing box has said so; the step goes on with what was taken
    // The path is proposed afresh at every change, so a name typed by hand is replaced when the
    // URL is edited, and the box stays empty if there is no proposal.
    localFile.clear();
    const std::string u = url.toStdString();
    std::optional<std::string> override;
    // Only a folder picked in this dialog is passed as an override; the preset default folder goes
    // in as the ordinary one.
    if (folderChosen) override = defaultFolder.toStdString();
    if (auto proposed = ProposeLocalPath(u, defaultFolder.toStdString(), suffixList.toStdString(),
                                         folderList.toStdString(), override))
        localFile = QString::fromStdString(*proposed);
    // When modifying, a new URL changes only the proposed path; the job's threads, login and
    // splitting stay as they were.
    if (modifyMode) {
        Refresh();
        return;
    }
    // A scratch record collects the options for this URL and is then copied to the fields. It is
    // not the job itself, which RunNewJobCommand makes after the dialog is accepted.
    JobRecord setup;
    ApplyUrlSetup(setup, u, settings_);
    const UrlScheme scheme = SchemeOfUrl(u);
    // A URL of no known scheme (one still being typed) shows the HTTP defaults, as most are.
    if (scheme == UrlScheme::Other) ApplySchemeDefaults(setup, UrlScheme::Http, settings_);
    pieceSize = setup.THREADSIZE;
    maxThreads = setup.MAXNUM;
    user = QString::fromStdString(setup.USER);
    password = QString::fromStdString(setup.PASS);
    splitting = setup.PART != 0;
    minSplit = setup.PARTSIZE;
    // For FTP the switch keeps its present state; for other schemes it goes back to the setting.
    if (scheme != UrlScheme::Ftp) useFileTime = settings_.FILETIME != 0;
    realUrl = QString::fromStdString(setup.REALURLNAME);
    if (setup.HTTPUSEAUTH) httpAuth = true;  // never turned off here
    Refresh();
    // Follows Refresh because it reads the boxes again; it also brings the enabled state of the
    // two size boxes into line with the new switch.
    ApplySplitting();
}

// Splitting and a piece size exclude each other. Turning the switch on with a piece size of 500
// sets it to 0 and disables its box; turning it off enables the box again, but the 0 stays.
void CAddJobDlg::ApplySplitting() {
    TakeOver();
    if (splitting) {
        pieceSize = 0;
        piece_->setText(QStringLiteral("0"));
    }
    piece_->setEnabled(!splitting);
    minSplit_->setEnabled(splitting);
}

void CAddJobDlg::SplitClicked() { ApplySplitting(); }

void CAddJobDlg::ChooseFolder() {
    QString folder = defaultFolder;
    // The picker works on a copy, so a cancelled choice leaves the default folder unchanged.
    if (!chooseFolder || !chooseFolder(folder)) return;
    defaultFolder = folder;
    // Must be set before UrlChanged, which passes the folder as an override only when this is
    // true.
    folderChosen = true;
    UrlChanged();
}

void CAddJobDlg::accept() {
    // A refused box keeps the dialog open, and its message has already been shown.
    if (!TakeOver()) return;
    // A URL that can be no job keeps the dialog open with what was typed, to be put right.
    if (!modifyMode && !url.isEmpty() && !localFile.isEmpty() && !IsJobName(url.toStdString())) {
        prompt_.ShowMessage(LoadString(IDS_URL_FORMATION) + "\n\n" + url.toStdString(), LoadString(IDS_ERROR), PromptKind::Error);
        url_->setFocus();
        url_->selectAll();
        return;
    }
    // An empty URL or local file also gets this far; with no local file RunNewJobCommand returns
    // without adding a job.
    QDialog::accept();
}

void CAddJobDlg::TakeRequestAgent() {
    // The agent box is what the job sends: a browser's agent is shown there to be kept or changed,
    // never sent over what the user typed.
    if (request.userAgent.empty()) return;
    agent = QString::fromStdString(request.userAgent);
    // Emptied once it is moved, so the later check in InitDialog finds an agent only if a pending
    // job brought one.
    request.userAgent.clear();
}

}  // namespace qb
