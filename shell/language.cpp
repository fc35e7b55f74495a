#include "shell/language.h"

#include <QCoreApplication>
#include <QTranslator>

#include "engine/profile_store.h"
#include "engine/settings.h"
#include "resources/string_table.h"
#include "shell/select_version_dlg.h"

namespace qb {

bool LoadLanguageModule(const QString& path) {
    if (path.isEmpty() || !path.endsWith(QStringLiteral(".qm"))) return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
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
    bool noSelect = store.GetProfileInt(kMainSection, "NOSELECTLAN", 0) != 0;
    QString current = QString::fromStdString(store.GetProfileString(kMainSection, "CURRENTLAN", ""));
    if (!noSelect) {
        CSelectVersionDlg dlg(current, noSelect, languageDir);
        if (dlg.exec() == QDialog::Accepted) {
            current = dlg.chosen();
            store.WriteProfileString(kMainSection, "CURRENTLAN", current.toStdString());
            store.WriteProfileInt(kMainSection, "NOSELECTLAN", dlg.dontDisplay() ? 1 : 0);
        }
    }
    LoadLanguageModule(current);
}

}  // namespace qb
