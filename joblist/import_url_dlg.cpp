/*
 * Builds the dialog that lists the link and image addresses of a saved HTML page and turns the
 * selected ones into jobs. The constructor creates the widgets, connects both text fields to Parse
 * and runs it once, so the lists follow whatever the fields hold. Browse only changes the file
 * field and leaves the reading to that connection. On OK, accept gathers the selected entries and
 * hands them to the core in one call, and the dialog closes only if the core takes them.
 */
#include "joblist/import_url_dlg.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <fstream>

#include "engine/html_links.h"
#include "engine/job_list_core.h"
#include "gui/ui_common.h"
#include "joblist/dialog_buttons.h"

namespace qb {

CImportUrlDlg::CImportUrlDlg(JobListCore& core, const QString& pageUrl, const QString& htmlFile, QWidget* parent)
    : QDialog(parent), core_(core) {
    setObjectName("CImportUrlDlg");
    setWindowTitle(Tr(IDS_IMPORT_TITLE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr(IDS_IMPORT_PAGE)));
    page_ = new QLineEdit(pageUrl);
    page_->setObjectName("1000");
    page_->setMaxLength(4096);
    layout->addWidget(page_);
    layout->addWidget(new QLabel(Tr(IDS_IMPORT_FILE)));
    auto* fileRow = new QHBoxLayout;
    file_ = new QLineEdit(htmlFile);
    file_->setObjectName("1001");
    auto* browse = new QPushButton(Tr(IDS_BROWSE));
    browse->setObjectName("1033");
    fileRow->addWidget(file_);
    fileRow->addWidget(browse);
    layout->addLayout(fileRow);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(Tr(IDS_IMPORT_LINKS)), 0, 0);
    lists->addWidget(new QLabel(Tr(IDS_IMPORT_IMAGES)), 0, 1);
    links_ = new QListWidget;
    links_->setObjectName("1045");
    images_ = new QListWidget;
    images_->setObjectName("1084");
    for (QListWidget* l : {links_, images_}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSortingEnabled(false);
        l->setMinimumWidth(280);
    }
    lists->addWidget(links_, 1, 0);
    lists->addWidget(images_, 1, 1);
    layout->addLayout(lists);
    layout->addWidget(new QLabel(Tr(IDS_SELECT_URLS)));
    layout->addWidget(OkCancelButtons(this));
    // Connected only after the fields and both lists exist, because Parse writes to the lists. The
    // initial texts were set before this point and triggered nothing, hence the explicit call at
    // the end.
    connect(page_, &QLineEdit::textChanged, this, &CImportUrlDlg::Parse);
    connect(file_, &QLineEdit::textChanged, this, &CImportUrlDlg::Parse);
    connect(browse, &QPushButton::clicked, this, &CImportUrlDlg::Browse);
    Parse();
}

void CImportUrlDlg::Parse() {
    // Cleared before any early return, so an empty path or an unreadable file leaves empty lists,
    // not the entries of the previous page.
    links_->clear();
    images_->clear();
    const std::string path = file_->text().toStdString();
    if (path.empty()) return;
    // Read in slices, so a page of any size is scanned in bounded memory.
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    HtmlLinkScanner scanner;
    // The last read normally comes up short and puts the stream in a failed state, so gcount()
    // decides whether its bytes still count. A file of 100000 bytes is fed as 65536 and then 34464
    // bytes.
    char buf[64 * 1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) scanner.Feed(std::string_view(buf, static_cast<size_t>(in.gcount())));
    scanner.Finish();
    ImportedLinks found = ImportScannedLinks(page_->text().toStdString(), scanner);
    for (const auto& u : found.links) links_->addItem(QString::fromStdString(u));
    for (const auto& u : found.images) images_->addItem(QString::fromStdString(u));
}

void CImportUrlDlg::Browse() {
    // An empty path means that nothing was chosen, and the field keeps its text.
    QString path = chooseFile ? chooseFile()
                              : QFileDialog::getOpenFileName(this, QString(), file_->text(), Tr(IDS_HTML_FILTER));
    if (path.isEmpty()) return;
    file_->setText(QFileInfo(path).absoluteFilePath());  // the change parses the file
}

void CImportUrlDlg::accept() {
    // Links are collected before images, each in list order. The second string of each pair is
    // left empty.
    std::vector<std::pair<std::string, std::string>> items;
    for (QListWidget* list : {links_, images_})
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) items.emplace_back(list->item(i)->text().toStdString(), std::string());
    // A store that refused them has said so; the dialog stays for another try.
    if (!core_.AddJobsFromUrls(items, !core_.settings().ONLYADD)) return;
    QDialog::accept();
}

}  // namespace qb
