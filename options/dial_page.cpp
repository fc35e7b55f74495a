#include <QLabel>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "engine/job_list_core.h"
#include "engine/prompt.h"
#include "gui/ui_common.h"
#include "options/dial_dlg.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

mydial::mydial(DownloadSettings& fields, Prompt& prompt, DialUp& dialUp, QWidget* parent)
    : OptionsPage(fields, prompt, parent), dialUp_(dialUp) {
    setObjectName("mydial");
    auto* layout = new QVBoxLayout(this);

    auto* network = new QGroupBox(Tr(IDS_OPT_DIALUP), this);
    auto* ng = new QGridLayout(network);
    entries_ = new QComboBox(this);
    entries_->setObjectName("1026");
    Tip(entries_, IDS_TIP_DIAL);
    auto* user = TextBox(main_key::DIALUSER, "1000", IDS_TIP_USER);
    auto* password = TextBox(main_key::DIALPASSWORD, "1001", IDS_TIP_PASSWORD, true);
    test_ = new QPushButton(Tr(IDS_OPT_TEST), this);
    test_->setObjectName("1033");
    Tip(test_, IDS_TIP_TEST);
    ng->addWidget(entries_, 0, 0, 1, 3);
    ng->addWidget(Label(Tr(IDS_TIP_USER), user), 1, 0);
    ng->addWidget(user, 1, 1);
    ng->addWidget(Label(Tr(IDS_TIP_PASSWORD), password), 2, 0);
    ng->addWidget(password, 2, 1);
    ng->addWidget(test_, 2, 2);
    layout->addWidget(network);

    auto* dial = new QGroupBox(Tr(IDS_OPT_AUTODIAL_GROUP), this);
    auto* dg = new QGridLayout(dial);
    auto* tries = NumberBox(main_key::DIALNUM, "1003", IDS_TIP_DIALNUM);
    auto* pause = NumberBox(main_key::DIALWAIT, "1004", IDS_TIP_DIALWAIT);
    dg->addWidget(Label(TrPart(IDS_OPT_DIALNUM_LIST, 0), tries), 0, 0);
    dg->addWidget(tries, 0, 1);
    dg->addWidget(Label(TrPart(IDS_OPT_DIALNUM_LIST, 1), pause), 1, 0);
    dg->addWidget(pause, 1, 1);
    dg->setColumnStretch(2, 1);
    layout->addWidget(dial);

    auto* hangUp = new QGroupBox(Tr(IDS_OPT_AUTOHANGUP_GROUP), this);
    auto* hg = new QGridLayout(hangUp);
    hg->addWidget(CheckBox(main_key::DIALAUTOHANGUP, Tr(IDS_OPT_DIALAUTOHANGUP), "1019", IDS_TIP_DIALAUTOHANGUP), 0, 0, 1, 2);
    hg->addWidget(CheckBox(main_key::DIALTIMEHANGUP, Tr(IDS_OPT_DIALTIMEHANGUP), "1007", IDS_TIP_DIALTIMEHANGUP), 1, 0);
    hg->addWidget(TextBox(main_key::DIALTIME, "1017"), 1, 1);
    // What the time means: one long past hangs up as soon as there is a line.
    auto* meaning = new QLabel(Tr(IDS_OPT_DIALTIME_MEANS), hangUp);
    meaning->setObjectName("dialTimeMeaning");
    meaning->setWordWrap(true);
    hg->addWidget(meaning, 2, 0, 1, 2);
    layout->addWidget(hangUp);

    autoDial_ = CheckBox(main_key::USEAUTODIAL, Tr(IDS_OPT_USEAUTODIAL), "1022");
    autoHangUp_ = CheckBox(main_key::USEAUTOHANGUP, Tr(IDS_OPT_USEAUTOHANGUP), "1041");
    // The two switches on one row, so the page fits a screen of 500 pixels at any scale.
    auto* switches = new QHBoxLayout;
    switches->addWidget(autoDial_);
    switches->addWidget(autoHangUp_);
    switches->addStretch();
    layout->addLayout(switches);
    layout->addStretch();

    // Without a dial-up library these stay disabled; the stored values are still shown and kept.
    for (QWidget* w : {static_cast<QWidget*>(test_), static_cast<QWidget*>(autoDial_), static_cast<QWidget*>(autoHangUp_)})
        w->setEnabled(false);
    connect(test_, &QPushButton::clicked, this, &mydial::OnTest);
    connect(entries_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        TakeOver();
        if (i >= 0) fields_.DIAL = entries_->itemText(i).toStdString();
    });
}

void mydial::InitPage() {
    if (!dialUp_.Available()) return;
    for (QWidget* w : {static_cast<QWidget*>(test_), static_cast<QWidget*>(autoDial_), static_cast<QWidget*>(autoHangUp_)})
        w->setEnabled(true);
    std::vector<std::string> names = dialUp_.Entries();
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) entries_->addItem(QString::fromStdString(n));
    if (entries_->count() == 0) return;
    // Letter case counts here: a name that differs only in case is another entry.
    int at = entries_->findText(QString::fromStdString(fields_.DIAL), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at < 0) at = 0;
    entries_->setCurrentIndex(at);
    fields_.DIAL = entries_->itemText(at).toStdString();
}

void mydial::OnTest() {
    if (!TakeOver()) return;
    // The dial dialog makes the test what a real dial is: its tries and pauses, its status texts,
    // and a line that drops while it is being made counts as failed.
    CDialDlg dial(dialUp_, fields_.DIAL, fields_.DIALUSER, fields_.DIALPASSWORD, static_cast<int>(fields_.DIALNUM),
                  static_cast<int>(fields_.DIALWAIT), this);
    dial.exec();
    if (dial.handle.empty()) {
        const std::string error = dial.errorText.toStdString();
        prompt_.ShowMessage(error.empty() ? LoadString(IDS_OPT_TEST_FAILED) : error, LoadString(IDS_ERROR), PromptKind::Error);
        return;
    }
    // The connection stays up for a moment so that the user sees it work.
    QEventLoop wait;
    QTimer::singleShot(testHoldMs, &wait, &QEventLoop::quit);
    wait.exec();
    CDialDlg hangUp(dialUp_, dial.handle, this);
    hangUp.exec();
}

}  // namespace qb
