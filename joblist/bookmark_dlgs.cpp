/*
 * Holds a small entry form for one bookmark and an editor for the whole list, which opens that
 * form for Add and Modify. The editor works on its own names_ and urls_, two vectors that run
 * parallel to the rows of the list widget: row i shows names_[i], and its address is urls_[i].
 * Each change must therefore touch both vectors and the widget at the same index. The caller reads
 * the vectors back through names() and urls() after the dialog ends.
 */
#include "joblist/bookmark_dlgs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "joblist/dialog_buttons.h"

namespace qb {
namespace {

// Both dialogs here take their button texts from IDS_BTN_OK and IDS_BTN_CANCEL instead of the
// helper's default ids.
QDialogButtonBox* OkCancel(QDialog* d) { return OkCancelButtons(d, IDS_BTN_OK, IDS_BTN_CANCEL); }

}  // namespace

CAddBookmarkDlg::CAddBookmarkDlg(const QString& name, const QString& url, QWidget* parent) : QDialog(parent) {
    setObjectName("CAddBookmarkDlg");
    setWindowTitle(Tr(IDS_ADDBOOKMARK_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit(name);
    name_->setObjectName("1000");
    url_ = new QLineEdit(url);
    url_->setObjectName("1001");
    url_->setMinimumWidth(360);
    form->addRow(Tr(IDS_BOOKMARK_NAME), name_);
    form->addRow(Tr(IDS_BOOKMARK_URL), url_);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
}

// The boxes are single-line, but a paste can still carry a line feed: it would split the entry.
QString CAddBookmarkDlg::name() const { return name_->text().remove('\n').remove('\r'); }
QString CAddBookmarkDlg::url() const { return url_->text().remove('\n').remove('\r'); }

CEditBookmarksDlg::CEditBookmarksDlg(std::vector<std::string> names, std::vector<std::string> urls, QWidget* parent)
    : QDialog(parent), names_(std::move(names)), urls_(std::move(urls)) {
    setObjectName("CEditBookmarksDlg");
    setWindowTitle(Tr(IDS_EDITBOOKMARK_TITLE));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Tr(IDS_BOOKMARK_LIST)));
    list_ = new QListWidget;
    list_->setObjectName("1045");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const auto& n : names_) list_->addItem(QString::fromStdString(n));
    left->addWidget(list_);
    left->addWidget(new QLabel(Tr(IDS_BOOKMARK_URL)));
    urlText_ = new QLabel;
    urlText_->setObjectName("1047");
    urlText_->setMinimumWidth(300);
    urlText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(urlText_);
    layout->addLayout(left);
    auto* right = new QVBoxLayout;
    // Buttons land in the right-hand column in the order of the calls below, each wired to the
    // member function given as f.
    auto button = [&](uint32_t text, const char* id, void (CEditBookmarksDlg::*f)()) {
        auto* b = new QPushButton(Tr(text));
        b->setObjectName(id);
        connect(b, &QPushButton::clicked, this, f);
        right->addWidget(b);
    };
    button(IDS_BTN_ADD, "1033", &CEditBookmarksDlg::OnAdd);
    button(IDS_BTN_DELETE, "1044", &CEditBookmarksDlg::OnDelete);
    button(IDS_BTN_MODIFY, "1046", &CEditBookmarksDlg::OnModify);
    right->addStretch();
    auto* ok = OkCancel(this);
    ok->setOrientation(Qt::Vertical);
    right->addWidget(ok);
    layout->addLayout(right);
    connect(list_, &QListWidget::itemSelectionChanged, this, &CEditBookmarksDlg::ShowSelected);
}

int CEditBookmarksDlg::RunEntry(CAddBookmarkDlg& d) { return runEntry ? runEntry(d) : d.exec(); }

void CEditBookmarksDlg::ShowSelected() {
    QList<QListWidgetItem*> sel = list_->selectedItems();
    // No selection gives -1 and an empty label. The size check matters while OnDelete has
    // shortened urls_ but not yet the widget: with two URLs left, a signal for row 2 must not
    // index the vector.
    int i = sel.isEmpty() ? -1 : list_->row(sel.first());
    urlText_->setText(i >= 0 && static_cast<size_t>(i) < urls_.size() ? QString::fromStdString(urls_[static_cast<size_t>(i)]) : QString());
}

void CEditBookmarksDlg::OnAdd() {
    CAddBookmarkDlg d({}, {}, this);
    if (RunEntry(d) != QDialog::Accepted) return;
    // Name and URL are appended together, before the new row is selected, so the selection signal
    // already finds the URL.
    names_.push_back(d.name().toStdString());
    urls_.push_back(d.url().toStdString());
    list_->addItem(d.name());
    list_->setCurrentRow(list_->count() - 1);
    ShowSelected();
}

void CEditBookmarksDlg::OnDelete() {
    QList<QListWidgetItem*> sel = list_->selectedItems();
    if (sel.isEmpty()) return;
    int i = list_->row(sel.first());
    names_.erase(names_.begin() + i);
    urls_.erase(urls_.begin() + i);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list_->takeItem(i);
    list_->clearSelection();
    // The row that moved up is selected next: deleting row 1 of 3 selects the old row 2, now row
    // 1. After deleting the last row, i equals the count and nothing stays selected.
    if (i < list_->count()) list_->setCurrentRow(i);
    ShowSelected();
}

void CEditBookmarksDlg::OnModify() {
    QList<QListWidgetItem*> sel = list_->selectedItems();
    if (sel.isEmpty()) return;
    const size_t i = static_cast<size_t>(list_->row(sel.first()));
    // The form starts with the present values, and the vectors change only once it is accepted.
    CAddBookmarkDlg d(QString::fromStdString(names_[i]), QString::fromStdString(urls_[i]), this);
    if (RunEntry(d) != QDialog::Accepted) return;
    names_[i] = d.name().toStdString();
    urls_[i] = d.url().toStdString();
    list_->item(static_cast<int>(i))->setText(d.name());
    list_->setCurrentRow(static_cast<int>(i));
    // The row was already selected, so setting it again need not raise a selection change; this
    // call is what puts the new URL in the label.
    ShowSelected();
}

}  // namespace qb
