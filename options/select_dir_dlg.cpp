/*
 * Runs a folder chooser in which a tree and an editable box describe the same path. A move in the
 * tree goes through SelectionChanged into the box, and the box's textChanged goes on to
 * PathEdited, which sets path_ and the state of OK. Typing takes only the second step and leaves
 * the tree where it is. Accepting reads the box again and closes the dialog only when the folder
 * passes its check.
 */
#include "options/select_dir_dlg.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "options/directory_check.h"

namespace qb {

CSelectDirDlg::CSelectDirDlg(const QString& caption, const QString& prompt, const QString& startFolder,
                             Prompt& questions, QWidget* owner)
    : QDialog(owner), questions_(questions) {
    setObjectName("CSelectDirDlg");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    pathBox_ = new QLineEdit(this);
    pathBox_->setObjectName("14148");
    layout->addWidget(pathBox_);
    fs_ = new QFileSystemModel(this);
    // Lists folders alone, hidden ones included.
    fs_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    fs_->setRootPath("/");
    tree_ = new QTreeView(this);
    tree_->setModel(fs_);
    // Column 0 holds the name; the model's other columns are hidden.
    for (int c = 1; c < fs_->columnCount(); ++c) tree_->hideColumn(c);
    tree_->header()->hide();
    tree_->setMinimumSize(320, 280);
    layout->addWidget(tree_);
    // The chooser's own status line stays hidden, as the path box shows the same text.
    status_ = new QLabel(this);
    status_->hide();
    layout->addWidget(status_);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(Tr(IDS_OK), QDialogButtonBox::AcceptRole);
    buttons->addButton(Tr(IDS_CANCEL), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // PathEdited and SelectionChanged use ok_ and status_, so these connections, and the setText
    // calls after them, come once both exist.
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectDirDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this, &CSelectDirDlg::SelectionChanged);
    connect(pathBox_, &QLineEdit::textChanged, this, &CSelectDirDlg::PathEdited);

    QString start = startFolder.isEmpty() ? QDir::currentPath() : startFolder;
    pathBox_->setText(start);
    QModelIndex at = fs_->index(QDir::cleanPath(start));
    if (at.isValid()) {
        tree_->setCurrentIndex(at);
        tree_->scrollTo(at);
    }
    // Selecting the folder has put the model's own spelling in the box. This brings back the start
    // as given: "/a/../b" is looked up as "/b" but shown unchanged.
    pathBox_->setText(start);
}

void CSelectDirDlg::SelectionChanged() {
    QModelIndex current = tree_->currentIndex();
    QString p = current.isValid() ? fs_->filePath(current) : QString();
    // Only real folders have a path; anything else empties the box and disables OK.
    if (!p.startsWith('/')) p.clear();
    ok_->setEnabled(!p.isEmpty());
    status_->setText(p);
    pathBox_->setText(p);
}

void CSelectDirDlg::PathEdited(const QString& text) {
    path_ = text;
    ok_->setEnabled(!text.isEmpty());
}

void CSelectDirDlg::accept() {
    // At most the first 4095 characters of the box are used.
    path_ = pathBox_->text().left(4095);
    // Anything but 0 keeps the dialog open, with the focus in the box for a correction.
    if (CheckDirectory(path_.toStdString(), questions_) != 0) {
        pathBox_->setFocus();
        return;
    }
    QDialog::accept();
}

bool ChooseFolderInDialog(QString& folder, Prompt& questions, QWidget* owner) {
    CSelectDirDlg dlg(Tr(IDS_SELECT_DIR), Tr(IDS_SELECT_DIR_PROMPT), folder, questions, owner);
    // path_ follows the box even if the user then cancels, so the result of exec is tested first
    // and folder is left alone on cancel.
    if (dlg.exec() != QDialog::Accepted) return false;
    folder = dlg.path();
    return true;
}

}  // namespace qb
