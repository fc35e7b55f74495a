/*
 * Asks for one suffix and one folder. The suffix is typed, while the folder box is read-only and
 * changes through the "..." button. Nothing is checked here: the caller reads both after the
 * dialog is accepted and decides what an empty one means, as the saveto page does.
 */
#include "options/suffix_folder_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "options/ok_cancel_row.h"
#include "gui/ui_common.h"
#include "resources/string_table.h"

namespace qb {

CSuffixFolderDlg::CSuffixFolderDlg(const QString& suffix, const QString& folder, QWidget* parent) : QDialog(parent) {
    setObjectName("CSuffixFolderDlg");
    setWindowTitle(Tr(IDS_OPT_SUFFIX_TITLE));
    auto* grid = new QGridLayout(this);
    suffix_ = new QLineEdit(suffix, this);
    suffix_->setObjectName("1000");
    folder_ = new QLineEdit(folder, this);
    folder_->setObjectName("1001");
    folder_->setReadOnly(true);
    folder_->setMinimumWidth(300);
    browse_ = new QPushButton(QStringLiteral("..."), this);
    browse_->setObjectName("1033");
    browse_->setFixedWidth(32);
    grid->addWidget(new QLabel(Tr(IDS_OPT_SUFFIX), this), 0, 0);
    grid->addWidget(suffix_, 0, 1, 1, 2);
    grid->addWidget(new QLabel(Tr(IDS_OPT_FOLDER), this), 1, 0);
    grid->addWidget(folder_, 1, 1);
    grid->addWidget(browse_, 1, 2);
    grid->addLayout(MakeOkCancelRow(this).layout, 2, 0, 1, 3);
    connect(browse_, &QPushButton::clicked, this, [this] {
        QString f = folder_->text();
        // chooseFolder is looked at on each click, so it may be set after construction; while it
        // is unset the button does nothing. It works on a copy, and the box changes only when it
        // returns true.
        if (chooseFolder && chooseFolder(f)) folder_->setText(f);
    });
}

QString CSuffixFolderDlg::suffix() const { return suffix_->text(); }
QString CSuffixFolderDlg::folder() const { return folder_->text(); }

}  // namespace qb
