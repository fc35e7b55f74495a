/*
 * Builds the pages of a wizard that collects what a new job needs, from its URL and file to
 * threads, splitting, logins and agent. The pages share one WizardValues, which WizardPresets can
 * fill from the settings. A page's constructor copies its values into the boxes, and OnKillActive
 * copies them back when the page is left, returning false to stay on it. The boxes are filled only
 * at construction, so the presets must be in place before the pages are made.
 */
#include "joblist/wizard_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "engine/settings.h"
#include "gui/ui_common.h"
#include "joblist/number_box.h"

namespace qb {
namespace {

// The Add new job dialog's ranges, so that no way of making a job gives it what that dialog refuses.
constexpr int32_t kMinThreads = 1, kMaxThreads = 1000;
// These bounds repeat the literal ones in CAddJobDlg::TakeOver, so a change here needs the same
// change there.
constexpr int32_t kMinPiece = 0, kMaxPiece = 1000000;
constexpr int32_t kMinSplit = 2, kMaxSplit = 1000000;

// Wrapping lets a long explanation grow downwards instead of forcing the page wide.
QLabel* Text(uint32_t id, QWidget* parent) {
    auto* label = new QLabel(Tr(id), parent);
    label->setWordWrap(true);
    return label;
}

// A group of explanatory lines (one string, a line each).
QGroupBox* TextGroup(uint32_t title, uint32_t text, QWidget* parent) {
    auto* group = new QGroupBox(Tr(title), parent);
    auto* l = new QVBoxLayout(group);
    l->addWidget(Text(text, group));
    return group;
}

// The id becomes the object name and is unique only within one page: askurl and askfile both have
// a "1000", so a lookup has to start from the right page.
QLineEdit* TextBox(const QString& value, const char* id, QWidget* parent) {
    auto* box = new QLineEdit(value, parent);
    box->setObjectName(id);
    return box;
}

QCheckBox* Switch(uint32_t label, bool on, const char* id, QWidget* parent) {
    auto* box = new QCheckBox(Tr(label), parent);
    box->setObjectName(id);
    box->setChecked(on);
    return box;
}

// A value above 2147483647 turns negative: 4294967295 shows as -1, which the range check then
// refuses when the page is left.
int32_t Signed(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

WizardValues WizardPresets(const DownloadSettings& s) {
    WizardValues v;
    v.httpThreads = Signed(s.THREADNUM);
    v.ftpThreads = Signed(s.THREADNUMFTP);
    v.httpPiece = Signed(s.HTTPPARTSIZE);
    v.ftpPiece = Signed(s.FTPPARTSIZE);
    v.httpPart = s.HTTPPART != 0;
    v.ftpPart = s.FTPPART != 0;
    // Comes from the same setting as httpPiece, but the two are separate values from here on, and
    // editing one leaves the other alone. Their ranges differ too: 0 is accepted as a piece size,
    // while a minimum split starts at 2.
    v.httpMinSplit = Signed(s.HTTPPARTSIZE);
    v.ftpMinSplit = Signed(s.FTPPARTSIZE);
    v.ftpUser = QString::fromStdString(s.FTPFILEUSER);
    v.ftpPass = QString::fromStdString(s.FTPFILEPASS);
    v.httpUser = QString::fromStdString(s.HTTPFILEUSER);
    v.httpPass = QString::fromStdString(s.HTTPFILEPASS);
    v.httpAuth = s.HTTPUSEAUTH != 0;
    v.agent = QString::fromStdString(s.AGENT);
    return v;
}

// The sheet, the values and the prompt are held by reference, so all three must outlive the page.
WizardPage::WizardPage(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt, unsigned buttons)
    : v_(values), sheet_(sheet), prompt_(prompt), buttons_(buttons) {}

// The buttons belong to the sheet and not to the page, so they are set again whenever a page
// becomes active.
void WizardPage::OnSetActive() { sheet_.SetWizardButtons(buttons_); }

QLineEdit* WizardPage::NumberBox(int32_t value, const char* id) { return TextBox(QString::number(value), id, this); }

// On failure the message has been shown and out keeps its old value, so a caller only has to
// return false.
bool WizardPage::TakeNumber(QLineEdit* box, int32_t lo, int32_t hi, int32_t& out) {
    return TakeSigned(box, lo, hi, out, prompt_);
}

askurl::askurl(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizNext) {
    setObjectName("askurl");
    auto* l = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    url_ = TextBox(v_.url, "1000", this);
    row->addWidget(new QLabel(Tr(IDS_COL_URL), this));
    row->addWidget(url_, 1);
    l->addLayout(row);
    l->addWidget(TextGroup(IDS_WIZ_HELP, IDS_WIZ_URL_TEXT, this));
    l->addStretch();
}

// The URL is what the user came to type: the box has the keyboard when the page shows.
void askurl::OnSetActive() {
    // Without the base call the sheet would keep the buttons that were last set for another page.
    WizardPage::OnSetActive();
    url_->setFocus(Qt::OtherFocusReason);
}

// The text is taken as typed, neither trimmed nor checked, and an empty URL does not hold the user
// on the page.
bool askurl::OnKillActive() {
    v_.url = url_->text();
    return true;
}

askfile::askfile(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("askfile");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_FILE_TEXT, this));
    auto* group = new QGroupBox(Tr(IDS_WIZ_CHOICE), this);
    auto* g = new QVBoxLayout(group);
    file_ = TextBox(v_.localFile, "1000", group);
    g->addWidget(file_);
    l->addWidget(group);
    l->addStretch();
}

// Like the URL, the path is stored unchecked and the page can be left with an empty box.
bool askfile::OnKillActive() {
    v_.localFile = file_->text();
    return true;
}

askthread::askthread(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("askthread");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_THREADS_TEXT, this));
    l->addWidget(TextGroup(IDS_WIZ_EXAMPLES, IDS_WIZ_THREADS_EXAMPLES, this));
    auto* group = new QGroupBox(Tr(IDS_WIZ_CHOICE), this);
    auto* g = new QGridLayout(group);
    // NumberBox makes the page the parent; adding the box to the group's grid below moves it under
    // the group.
    http_ = NumberBox(v_.httpThreads, "1001");
    ftp_ = NumberBox(v_.ftpThreads, "1003");
    g->addWidget(new QLabel(Tr(IDS_WIZ_HTTP_FILE), group), 0, 0);
    g->addWidget(http_, 0, 1);
    g->addWidget(new QLabel(Tr(IDS_WIZ_FTP_FILE), group), 1, 0);
    g->addWidget(ftp_, 1, 1);
    l->addWidget(group);
    l->addStretch();
}

// The check stops at the first bad box, so only one message appears. With 8 for HTTP and 0 for
// FTP, httpThreads is already 8 when the FTP box is refused and the page stays.
bool askthread::OnKillActive() {
    return TakeNumber(http_, kMinThreads, kMaxThreads, v_.httpThreads) &&
           TakeNumber(ftp_, kMinThreads, kMaxThreads, v_.ftpThreads);
}

threadonce::threadonce(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("threadonce");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_PIECE_TEXT, this));
    l->addWidget(TextGroup(IDS_WIZ_EXAMPLES, IDS_WIZ_PIECE_EXAMPLES, this));
    auto* group = new QGroupBox(Tr(IDS_WIZ_CHOICE), this);
    auto* g = new QGridLayout(group);
    http_ = NumberBox(v_.httpPiece, "1000");
    ftp_ = NumberBox(v_.ftpPiece, "1001");
    g->addWidget(new QLabel(Tr(IDS_WIZ_HTTP_FILE_LC), group), 0, 0);
    g->addWidget(http_, 0, 1);
    g->addWidget(new QLabel(Tr(IDS_WIZ_K), group), 0, 2);
    g->addWidget(new QLabel(Tr(IDS_WIZ_FTP_FILE), group), 1, 0);
    g->addWidget(ftp_, 1, 1);
    g->addWidget(new QLabel(Tr(IDS_WIZ_K), group), 1, 2);
    l->addWidget(group);
    l->addStretch();
}

// Zero is a valid piece size here, unlike the thread count, whose range starts at 1.
bool threadonce::OnKillActive() {
    return TakeNumber(http_, kMinPiece, kMaxPiece, v_.httpPiece) && TakeNumber(ftp_, kMinPiece, kMaxPiece, v_.ftpPiece);
}

askhelp::askhelp(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("askhelp");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_SPLIT_TEXT, this));
    auto* group = new QGroupBox(Tr(IDS_WIZ_CHOICE), this);
    auto* g = new QGridLayout(group);
    httpPart_ = Switch(IDS_WIZ_SPLIT_HTTP, v_.httpPart, "1007", group);
    ftpPart_ = Switch(IDS_WIZ_SPLIT_FTP, v_.ftpPart, "1019", group);
    httpMin_ = NumberBox(v_.httpMinSplit, "1000");
    ftpMin_ = NumberBox(v_.ftpMinSplit, "1001");
    // The switch spans the three columns of label, box and unit that make up the row below it.
    g->addWidget(httpPart_, 0, 0, 1, 3);
    g->addWidget(new QLabel(Tr(IDS_WIZ_MIN_SPLIT), group), 1, 0);
    g->addWidget(httpMin_, 1, 1);
    g->addWidget(new QLabel(Tr(IDS_WIZ_K), group), 1, 2);
    g->addWidget(ftpPart_, 2, 0, 1, 3);
    g->addWidget(new QLabel(Tr(IDS_WIZ_MIN_SPLIT), group), 3, 0);
    g->addWidget(ftpMin_, 3, 1);
    g->addWidget(new QLabel(Tr(IDS_WIZ_K), group), 3, 2);
    l->addWidget(group);
    l->addStretch();
}

// The switches are stored before the numbers are checked, so they are kept even if a box is
// refused. Both minimums are checked whatever the switches say: a bad number keeps the page even
// when its protocol is not to be split.
bool askhelp::OnKillActive() {
    v_.httpPart = httpPart_->isChecked();
    v_.ftpPart = ftpPart_->isChecked();
    return TakeNumber(httpMin_, kMinSplit, kMaxSplit, v_.httpMinSplit) &&
           TakeNumber(ftpMin_, kMinSplit, kMaxSplit, v_.ftpMinSplit);
}

askuser::askuser(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("askuser");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_USER_TEXT, this));
    // Builds one login group and hands its boxes back through user and pass. These are references
    // to the member pointers, because OnKillActive reads the boxes through those members later.
    // The grid is returned so that the caller can add further rows.
    auto login = [this, l](uint32_t title, uint32_t text, QLineEdit*& user, const QString& userValue, const char* userId,
                           QLineEdit*& pass, const QString& passValue, const char* passId) {
        auto* group = new QGroupBox(Tr(title), this);
        auto* g = new QGridLayout(group);
        g->addWidget(Text(text, group), 0, 0, 1, 2);
        user = TextBox(userValue, userId, group);
        pass = TextBox(passValue, passId, group);
        pass->setEchoMode(QLineEdit::Password);
        g->addWidget(new QLabel(Tr(IDS_WIZ_USERNAME), group), 1, 0);
        g->addWidget(user, 1, 1);
        g->addWidget(new QLabel(Tr(IDS_WIZ_PASSWORD), group), 2, 0);
        g->addWidget(pass, 2, 1);
        l->addWidget(group);
        return g;
    };
    login(IDS_WIZ_FTP_LOGIN, IDS_WIZ_FTP_LOGIN_TEXT, ftpUser_, v_.ftpUser, "1000", ftpPass_, v_.ftpPass, "1001");
    QGridLayout* http = login(IDS_WIZ_HTTP_LOGIN, IDS_WIZ_HTTP_LOGIN_TEXT, httpUser_, v_.httpUser, "1003", httpPass_,
                              v_.httpPass, "1004");
    // The HTTP login call must come first: it sets httpUser_, whose parent is the group the switch
    // belongs in.
    httpAuth_ = Switch(IDS_WIZ_HTTP_AUTH, v_.httpAuth, "1007", httpUser_->parentWidget());
    // Row 3 is the first free one, as the login group uses row 0 for its text and rows 1 and 2 for
    // its boxes.
    http->addWidget(httpAuth_, 3, 0, 1, 2);
    l->addStretch();
}

// Both logins are taken as typed, with no check that a password has a user name beside it.
bool askuser::OnKillActive() {
    v_.ftpUser = ftpUser_->text();
    v_.ftpPass = ftpPass_->text();
    v_.httpUser = httpUser_->text();
    v_.httpPass = httpPass_->text();
    v_.httpAuth = httpAuth_->isChecked();
    return true;
}

askagent::askagent(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizNext) {
    setObjectName("askagent");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_AGENT_TEXT1, this));
    l->addWidget(Text(IDS_WIZ_AGENT_TEXT2, this));
    auto* group = new QGroupBox(Tr(IDS_WIZ_CHOICE), this);
    auto* g = new QHBoxLayout(group);
    agent_ = new QComboBox(group);
    agent_->setObjectName("1026");
    agent_->setEditable(true);
    agent_->addItem(QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Windows 98; DigExt)"));
    agent_->addItem(QStringLiteral("Quillaby"));
    // Set after the items, since the first item added to an empty combo box becomes its current
    // text and would replace the preset. As the box is editable, an agent that is not in the list
    // is shown as well.
    agent_->setCurrentText(v_.agent);
    g->addWidget(new QLabel(Tr(IDS_WIZ_AGENT_TITLE), group));
    g->addWidget(agent_, 1);
    l->addWidget(group);
    l->addStretch();
}

// currentText covers both ways of answering, a picked item and typed text.
bool askagent::OnKillActive() {
    v_.agent = agent_->currentText();
    return true;
}

// Finish takes the place of Next here. The page has no boxes, so it has nothing of its own to copy
// into the values.
asklast::asklast(CPropertySheetWithLogoDlg& sheet, WizardValues& values, Prompt& prompt)
    : WizardPage(sheet, values, prompt, kWizBack | kWizFinish) {
    setObjectName("asklast");
    auto* l = new QVBoxLayout(this);
    l->addWidget(Text(IDS_WIZ_LAST_TEXT1, this));
    l->addWidget(Text(IDS_WIZ_LAST_TEXT2, this));
    l->addStretch();
}

}  // namespace qb
