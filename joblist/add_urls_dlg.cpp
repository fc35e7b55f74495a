/*
 * Fills a tree with the URL and comment pairs of a flat string list and turns the ticked rows into
 * jobs. The constructor builds the widgets first and then the rows, all unticked; the two buttons
 * beside the tree set or clear the ticks. OK comes in through accept, which reads the rows from
 * top to bottom, looks up each URL's stored request and passes both lists to the job list core in
 * one call. The dialog closes only when that call succeeds.
 */
#include "joblist/add_urls_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/job_list_core.h"
#include "gui/ui_common.h"
#include "joblist/dialog_buttons.h"

namespace qb {

CAddUrlsDlg::CAddUrlsDlg(JobListCore& core, const QStringList& urlList, const std::map<std::string, JobRequest>& requests,
                         QWidget* parent)
    : QDialog(parent), core_(core), requests_(requests) {
    setObjectName("CAddUrlsDlg");
    setWindowTitle(Tr(IDS_ADDURLS_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(new QLabel(Tr(IDS_SOURCE_PAGE)));
    source_ = new QLineEdit;
    source_->setObjectName("1000");
    source_->setReadOnly(true);
    sourceRow->addWidget(source_);
    layout->addLayout(sourceRow);
    list_ = new QTreeWidget;
    list_->setObjectName("1045");
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels({Tr(IDS_COL_URL), Tr(IDS_COL_COMMENT)});
    list_->setColumnWidth(0, 300);
    list_->setColumnWidth(1, 300);
    list_->setStyleSheet("QTreeView::item { border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); }");
    list_->setMinimumWidth(620);
    layout->addWidget(list_);
    auto* row = new QHBoxLayout;
    auto* all = new QPushButton(Tr(IDS_SELECT_ALL));
    all->setObjectName("1033");
    auto* none = new QPushButton(Tr(IDS_CLEAR_ALL));
    none->setObjectName("1044");
    row->addWidget(all);
    row->addWidget(none);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(new QLabel(Tr(IDS_SELECT_URLS)));
    layout->addWidget(OkCancelButtons(this));
    connect(all, &QPushButton::clicked, this, &CAddUrlsDlg::SelectAll);
    connect(none, &QPushButton::clicked, this, &CAddUrlsDlg::ClearAll);

    // Entry 0 is the source page, so three strings are the least that give a full pair; a shorter
    // list leaves the source box and the tree empty.
    if (urlList.size() < 3) return;
    source_->setText(urlList[0]);
    // A last URL without its comment gets an empty one.
    for (qsizetype i = 1; i < urlList.size(); i += 2) {
        // With five strings i takes 1 and 3, giving two rows; with four, the row at i = 3 finds no
        // index 4 and takes the empty comment.
        auto* item = new QTreeWidgetItem(list_, {urlList[i], i + 1 < urlList.size() ? urlList[i + 1] : QString()});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
}

void CAddUrlsDlg::SelectAll() {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void CAddUrlsDlg::ClearAll() {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void CAddUrlsDlg::accept() {
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<JobRequest> requests;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->checkState(0) != Qt::Checked) continue;
        items.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
        // The URL as shown in the row is the key. A URL without an entry still pushes a default
        // JobRequest, so requests[n] belongs to items[n].
        auto it = requests_.find(items.back().first);
        requests.push_back(it != requests_.end() ? it->second : JobRequest{});
    }
    // A store that refused them has said so; the dialog stays for another try.
    if (!core_.AddJobsFromUrls(items, !core_.settings().ONLYADD, requests)) return;
    QDialog::accept();
}

}  // namespace qb
