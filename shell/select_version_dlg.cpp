/*
 * Builds a dialog that offers English and one entry for each *.qm file in a folder, and preselects
 * one of them. Each entry's data holds what accept() hands out later: the file's absolute path, or
 * for English its own label. While scanning the folder the constructor notes the best match for
 * the system's language, which is used only when no current choice was passed in.
 */
#include "shell/select_version_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "shell/link_static.h"

namespace qb {
namespace {

// The language a module was written for, as its file records it; C when it records none.
QLocale ModuleLocale(const QString& path) {
    // The translator is loaded only to read its language code and is never installed. A file that
    // fails to load also gets the C locale, so it is still listed, under its file name.
    QTranslator t;
    if (!t.load(path) || t.language().isEmpty()) return QLocale::c();
    return QLocale(t.language());
}

// The language's name in that language ("Deutsch"), or the file's name when the module does not say.
QString ModuleName(const QLocale& locale, const QString& path) {
    QString name = locale.language() == QLocale::C ? QString() : locale.nativeLanguageName();
    if (name.isEmpty()) return QFileInfo(path).completeBaseName();
    // Some languages write their own name in lower case, so "français" is listed as "Français", by
    // that locale's own case rules.
    return locale.toUpper(name.left(1)) + name.mid(1);
}

}  // namespace

CSelectVersionDlg::CSelectVersionDlg(const QString& currentLan, bool noSelect, const QString& languageDir, QWidget* parent,
                                     const QLocale& system)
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
    list_->addItem(Tr(IDS_ENGLISH_DEFAULT), Tr(IDS_ENGLISH_DEFAULT));
    QDir dir(languageDir);
    int systemMatch = -1;
    bool territoryMatch = false;
    for (const QString& file : dir.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
        const QString path = dir.absoluteFilePath(file);
        const QLocale locale = ModuleLocale(path);
        QString name = ModuleName(locale, path);
        // A name already in the list gets the file name added, so a second German module b.qm
        // shows as "Deutsch (b.qm)".
        if (list_->findText(name) >= 0) name += QStringLiteral(" (") + file + QStringLiteral(")");
        list_->addItem(name, path);
        // The module for the system's language; one for its territory too beats one that is not.
        if (locale.language() == QLocale::C || locale.language() != system.language()) continue;
        bool territory = locale.territory() == system.territory();
        // The first language match is kept unless a later one also matches the territory: on a
        // de_AT system, de_DE is noted first and de_AT then replaces it.
        if (systemMatch < 0 || (territory && !territoryMatch)) {
            systemMatch = list_->count() - 1;
            territoryMatch = territory;
        }
    }
    list_->setCurrentIndex(0);
    if (currentLan.isEmpty()) {
        if (systemMatch >= 0) list_->setCurrentIndex(systemMatch);
    } else {
        // The first entry whose data begins with the current choice wins, ignoring case; if none
        // does, entry 0, English, stays selected.
        for (int i = 0; i < list_->count(); ++i)
            if (list_->itemData(i).toString().startsWith(currentLan, Qt::CaseInsensitive)) {
                list_->setCurrentIndex(i);
                break;
            }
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
    // Both values are copied only here, so leaving with Escape keeps the members as they were.
    chosen_ = list_->currentData().toString();
    dontDisplay_ = check_->isChecked();
    QDialog::accept();
}

}  // namespace qb
