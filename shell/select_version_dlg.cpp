#include "shell/select_version_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/link_static.h"
#include "shell/ui_ids.h"

namespace qb {

CSelectVersionDlg::CSelectVersionDlg(const QString& currentLan, bool noSelect, const QString& languageDir, QWidget* parent)
    : QDialog(parent) {
    setObjectName("CSelectVersionDlg");
    setWindowTitle(Tr(IDS_SELECT_VERSION));
    // It has no close box: OK or Escape ends it.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Tr(IDS_AVAILABLE_VERSIONS), this));
    list_ = new QComboBox(this);
    list_->setObjectName("1087");
    list_->setMinimumWidth(320);
    list_->addItem(Tr(IDS_ENGLISH_DEFAULT));
    QDir dir(languageDir);
    for (const QString& name : dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name))
        list_->addItem(dir.absoluteFilePath(name));
    list_->setCurrentIndex(0);
    if (!currentLan.isEmpty())
        for (int i = 0; i < list_->count(); ++i)
            if (list_->itemText(i).startsWith(currentLan, Qt::CaseInsensitive)) {
                list_->setCurrentIndex(i);
                break;
            }
    layout->addWidget(list_);
    check_ = new QCheckBox(Tr(IDS_DONT_DISPLAY), this);
    check_->setObjectName("1007");
    check_->setChecked(noSelect);
    layout->addWidget(check_);
    auto* link = new CLinkStatic(Tr(IDS_OTHER_LANGUAGES), this);
    link->setObjectName("1086");
    link->SetTarget(QString::fromLatin1(kLanguagesHome));
    layout->addWidget(link);
    auto* ok = new QPushButton(Tr(IDS_OK), this);
    ok->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &CSelectVersionDlg::accept);
}

void CSelectVersionDlg::accept() {
    chosen_ = list_->currentText();
    dontDisplay_ = check_->isChecked();
    QDialog::accept();
}

}  // namespace qb
