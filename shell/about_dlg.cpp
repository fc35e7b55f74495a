/*
 * Builds the whole about box in its constructor: the icon on the left, and on the right a column
 * with version, platform, author, terms, links and the OK button. The dialog owns the widgets
 * through Qt's parent links, so the two link pointers it keeps must not be deleted separately or
 * used after it.
 */
#include "shell/about_dlg.h"

#include "quillaby_version.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "quillaby_version.h"
#include "shell/link_static.h"
#include "shell/toolbar_icons.h"

namespace qb {

CAboutBoxDlg::CAboutBoxDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CAboutBoxDlg");
    setWindowTitle(Tr(IDS_ABOUT_TITLE));
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* col = new QVBoxLayout;
    // FormatString works on std::string, so the pattern comes from LoadString and the result is
    // converted for the label.
    auto* version = new QLabel(QString::fromStdString(FormatString(LoadString(IDS_ABOUT_VERSION), {QUILLABY_VERSION})), this);
    version->setObjectName("1072");
    // Starting from the label's own font changes the weight alone; family and size stay as they
    // were.
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    col->addWidget(version);
    col->addWidget(new QLabel(Tr(IDS_ABOUT_PLATFORM), this));
    col->addWidget(new QLabel(Tr(IDS_ABOUT_AUTHOR), this));
    auto* license = new QGroupBox(Tr(IDS_ABOUT_LICENSE), this);
    auto* lv = new QVBoxLayout(license);
    for (uint32_t id : {IDS_ABOUT_TERMS1, IDS_ABOUT_TERMS2, IDS_ABOUT_TERMS3}) lv->addWidget(new QLabel(Tr(id), license));
    col->addWidget(license);
    mail_ = new CLinkStatic(QString::fromLatin1(kMail), this);
    mail_->setObjectName("1058");
    // The label shows the bare address, while its target needs the mailto: scheme in front.
    mail_->SetTarget(QStringLiteral("mailto:") + QString::fromLatin1(kMail));
    home_ = new CLinkStatic(QString::fromLatin1(kHome), this);
    home_->setObjectName("1059");
    home_->SetTarget(QString::fromLatin1(kHome));
    col->addWidget(mail_);
    col->addWidget(home_);
    auto* ok = new QPushButton(Tr(IDS_OK), this);
    ok->setObjectName("IDOK");
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    col->addLayout(buttons);
    // Stretch 1 gives the column the spare width when the dialog grows.
    layout->addLayout(col, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qb
