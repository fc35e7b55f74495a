#include "shell/language.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "engine/profile_store.h"
#include "engine/settings.h"
#include "resources/string_table.h"
#include "shell/select_version_dlg.h"

namespace qb {

namespace {

// The language a module is in: the one its file records, else the end of its name ("_de").
QString ModuleLanguage(const QTranslator& module, const QString& path) {
    if (!module.language().isEmpty()) return module.language();
    const QString name = QFileInfo(path).completeBaseName();
    const int underscore = name.lastIndexOf('_');
    return underscore < 0 ? QString() : name.mid(underscore + 1);
}

// Qt's own texts (the standard buttons' Yes, No and Cancel, the file dialog) in the module's
// language, from the translations the system's Qt brings (Debian's qt6-translations-l10n).
// Without them those texts stay English.
void LoadQtTranslations(const QString& language) {
    if (language.isEmpty()) return;
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
}

}  // namespace

bool LoadLanguageModule(const QString& path) {
    if (path.isEmpty() || !path.endsWith(QStringLiteral(".qm"))) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    LoadQtTranslations(ModuleLanguage(*translator, path));
    SetStringLookup([](uint32_t id, std::string& text) {
        const QByteArray key = QByteArray::number(id);
        const QString t = qtTrId(key.constData());
        // An id without a translation comes back as the id itself.
        if (t.isEmpty() || t == QLatin1String(key)) return false;
        text = t.toStdString();
        return true;
    });
    return true;
}

void ChooseLanguageAtStart(ProfileStore& store, const QString& languageDir) {
    bool noSelect = store.Get(kMainSection, main_key::NOSELECTLAN) != 0;
    QString current = QString::fromStdString(store.Get(kMainSection, main_key::CURRENTLAN));
    if (!noSelect) {
        CSelectVersionDlg dlg(current, noSelect, languageDir);
        if (dlg.exec() == QDialog::Accepted) {
            current = dlg.chosen();
            store.Put(kMainSection, main_key::CURRENTLAN, current.toStdString());
            store.Put(kMainSection, main_key::NOSELECTLAN, dlg.dontDisplay() ? 1 : 0);
        }
    }
    LoadLanguageModule(current);
}

}  // namespace qb
