/*
 * Lets the user change the piece size and thread count of a job and mark its browser cookies for
 * removal. The public members start with the values passed in and take new ones only when accept
 * succeeds. The dialog writes nothing to the store, so the caller reads the members after OK and
 * carries out the changes.
 */
#include "joblist/modify_job_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "joblist/dialog_buttons.h"
#include "joblist/number_box.h"

namespace qb {

CModifyJobDlg::CModifyJobDlg(uint32_t piece, uint32_t threads, Prompt& prompt, QWidget* parent)
    : QDialog(parent), pieceSize(piece), maxThreads(threads), prompt_(prompt) {
    setObjectName("CModifyJobDlg");
    setWindowTitle(Tr(IDS_MODIFYJOB_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    piece_ = new QLineEdit(QString::number(piece));
    piece_->setObjectName("1000");
    threads_ = new QLineEdit(QString::number(threads));
    threads_->setObjectName("1001");
    form->addRow(Tr(IDS_MODIFY_PIECE), piece_);
    form->addRow(Tr(IDS_MODIFY_THREADS), threads_);
    layout->addLayout(form);
    cookies_ = new QLabel(this);
    cookies_->setObjectName("session");
    dropCookies_ = new QPushButton(Tr(IDS_DROP_COOKIES), this);
    dropCookies_->setObjectName("dropsession");
    auto* cookieRow = new QHBoxLayout;
    cookieRow->addWidget(cookies_, 1);
    cookieRow->addWidget(dropCookies_);
    layout->addLayout(cookieRow);
    // Pressing the button just sets the flag and hides the row. The flag stays set even if the
    // dialog is then cancelled, so the caller must look at the result first.
    connect(dropCookies_, &QPushButton::clicked, this, [this] {
        dropCookies = true;
        ShowCookies(0);
    });
    // The cookie row stays hidden until the caller reports a count above zero.
    ShowCookies(0);
    auto* tips = new QGroupBox(Tr(IDS_TIPS_GROUP));
    auto* tipsLayout = new QVBoxLayout(tips);
    for (uint32_t id : {IDS_MODIFY_TIP1, IDS_MODIFY_TIP2}) {
        auto* l = new QLabel(Tr(id));
        l->setWordWrap(true);
        tipsLayout->addWidget(l);
    }
    tips->setMinimumWidth(360);
    layout->addWidget(tips);
    layout->addWidget(OkCancelButtons(this, IDS_BTN_OK, IDS_BTN_CANCEL));
}

void CModifyJobDlg::ShowCookies(size_t count) {
    cookies_->setText(Tr(IDS_BROWSER_COOKIES).arg(count));
    cookies_->setVisible(count > 0);
    dropCookies_->setVisible(count > 0);
}

void CModifyJobDlg::accept() {
    uint32_t p = 0, t = 0;
    // Both numbers go into locals first, so a refusal of the second box leaves both members as
    // they were and the dialog open. The limits passed are 1 to 1000000 for the piece size and 1
    // to 1000 for the threads.
    if (!TakeUnsigned(piece_, 1, 1000000, p, prompt_) || !TakeUnsigned(threads_, 1, 1000, t, prompt_)) return;
    pieceSize = p;
    maxThreads = t;
    QDialog::accept();
}

}  // namespace qb
