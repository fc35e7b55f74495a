/*
 * Reads a pattern, a range and a digit count from four text boxes and expands them into URLs that
 * go to the job list core in one call. All of the work is in accept: it checks the numbers,
 * expands the pattern, then adds the jobs, and a failure at any of these steps returns before
 * QDialog::accept, so the dialog stays open with its boxes as typed.
 */
#include "joblist/batch_jobs_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/batch_pattern.h"
#include "engine/job_list_core.h"
#include "engine/prompt.h"
#include "gui/ui_common.h"
#include "joblist/dialog_buttons.h"
#include "joblist/number_box.h"

namespace qb {

CBatchJobsDlg::CBatchJobsDlg(JobListCore& core, Prompt& prompt, QWidget* parent)
    : QDialog(parent), core_(core), prompt_(prompt) {
    setObjectName("CBatchJobsDlg");
    setWindowTitle(Tr(IDS_BATCH_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr(IDS_BATCH_PATTERN)));
    pattern_ = new QLineEdit;
    pattern_->setObjectName("1000");
    pattern_->setMinimumWidth(380);
    layout->addWidget(pattern_);
    auto* form = new QFormLayout;
    from_ = new QLineEdit("0");
    from_->setObjectName("1001");
    to_ = new QLineEdit("0");
    to_->setObjectName("1003");
    form->addRow(Tr(IDS_BATCH_FROM), from_);
    form->addRow(Tr(IDS_BATCH_TO), to_);
    layout->addLayout(form);
    layout->addWidget(new QLabel(Tr(IDS_BATCH_DIGITS)));
    digits_ = new QLineEdit("0");
    digits_->setObjectName("1004");
    layout->addWidget(digits_);
    layout->addWidget(OkCancelButtons(this));
}

void CBatchJobsDlg::accept() {
    uint32_t first = 0, last = 0;
    int32_t digits = 0;
    // The chain stops at the first box that fails, so the boxes after it are not read and nothing
    // has been expanded yet.
    if (!TakeUnsigned(from_, 0, 1000000, first, prompt_) || !TakeUnsigned(to_, 0, 1000000, last, prompt_) ||
        !TakeSigned(digits_, 0, 10, digits, prompt_))
        return;
    std::vector<std::string> urls;
    switch (ExpandBatchPattern(pattern_->text().toStdString(), first, last, digits, urls)) {
    case BatchResult::Ok: break;
    // An empty range and a pattern without "*" keep the dialog open; the field says what is wrong.
    case BatchResult::NoStar:
        pattern_->setFocus();
        return;
    case BatchResult::EmptyRange:
        from_->setFocus();
        return;
    case BatchResult::TooMany:
        // The second figure counts both ends of the range: 5 to 14 is 14 - 5 + 1 = 10. It is
        // worked out in 64 bits so that the sum cannot wrap.
        prompt_.ShowMessage(FormatString(LoadString(IDS_BATCH_TOO_MANY),
                                         {std::to_string(kBatchMaxJobs), std::to_string(uint64_t{last} - first + 1)}),
                            LoadString(IDS_APP_NAME));
        from_->setFocus();
        return;
    }
    // The pairs have the shape the Add URLs dialog uses, URL then comment; a batch has no
    // comments, so the second string stays empty.
    std::vector<std::pair<std::string, std::string>> items;
    for (const auto& url : urls) items.emplace_back(url, std::string());
    // A store that refused them has said so; the dialog stays for another try.
    if (!core_.AddJobsFromUrls(items, !core_.settings().ONLYADD)) return;
    QDialog::accept();
}

}  // namespace qb
