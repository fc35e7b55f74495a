/*
 * Checks how a language module is offered, chosen and loaded, using the German module from the
 * build tree. The dialog tests copy that module into a sandbox directory and vary the stored
 * choice and the system locale. The other tests load it into the running program, where the string
 * lookup and the translators are shared by the whole process. They therefore copy the texts they
 * need, clear the lookup and delete the translators, so that later tests read English again.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <set>

#include "fixture.h"
#include "resources/string_table.h"
#include "shell/language.h"
#include "shell/select_version_dlg.h"

namespace qb::test {
namespace {

// The compiled module comes from the build directory, so the language files must be built before
// these tests run.
const QString kBuiltDe = QStringLiteral(QUILLABY_BUILD_DIR "/language/quillaby_de.qm");

class LanguageTest : public FixtureTest {};

TEST_F(LanguageTest, DialogListsTheModulesByNameAndSelectsTheCurrentOne) {
    QString dir = QString::fromStdString(sandbox.file("language"));
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::copy(kBuiltDe, dir + "/quillaby_de.qm"));
    // Opening for writing creates an empty file, which the list must leave out: the count of two
    // is English and the German module.
    QFile(dir + "/notes.txt").open(QIODevice::WriteOnly);
    CSelectVersionDlg first("", false, dir, nullptr, QLocale(QLocale::English, QLocale::UnitedStates));
    ASSERT_EQ(first.list()->count(), 2);
    EXPECT_EQ(first.list()->itemText(0), "English(default)");
    EXPECT_EQ(first.list()->itemText(1), "Deutsch");
    EXPECT_EQ(first.list()->currentIndex(), 0);
    first.accept();
    // English has no module file, so its stored choice is this fixed text, while any other choice
    // is a path.
    EXPECT_EQ(first.chosen(), "English(default)");
    EXPECT_FALSE(first.dontDisplay());
    // The stored choice stays the module's path.
    CSelectVersionDlg again(dir + "/quillaby_DE", true, dir, nullptr, QLocale(QLocale::English));
    EXPECT_EQ(again.list()->currentIndex(), 1);  // prefix, letter case ignored
    again.accept();
    EXPECT_EQ(again.chosen(), dir + "/quillaby_de.qm");
    // A stored choice wins over the system's language.
    CSelectVersionDlg english("English(default)", false, dir, nullptr, QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(english.list()->currentIndex(), 0);
}

TEST_F(LanguageTest, FirstStartPreselectsTheSystemLanguage) {
    QString dir = QString::fromStdString(sandbox.file("language"));
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::copy(kBuiltDe, dir + "/quillaby_de.qm"));
    struct Case {
        QLocale system;
        int selected;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), 1},
        {QLocale(QLocale::German, QLocale::Austria), 1},  // the language is enough
        {QLocale(QLocale::French, QLocale::France), 0},   // no module: English
        {QLocale::c(), 0},
    };
    for (const Case& c : cases) {
        CSelectVersionDlg dlg("", false, dir, nullptr, c.system);
        EXPECT_EQ(dlg.list()->currentIndex(), c.selected) << c.system.name().toStdString();
    }
    // A module whose file records no language is listed by its file name.
    QFile(dir + "/custom.qm").open(QIODevice::WriteOnly);
    CSelectVersionDlg dlg("", false, dir, nullptr, QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(dlg.list()->count(), 3);
    EXPECT_EQ(dlg.list()->itemText(1), "custom");
    EXPECT_EQ(dlg.list()->currentIndex(), 2);
}

TEST_F(LanguageTest, GermanModuleReplacesEveryTextOfTheProgram) {
    // A module that can't be loaded reports false and leaves the English texts in place.
    EXPECT_FALSE(LoadLanguageModule(QString::fromStdString(sandbox.file("gone.qm"))));
    EXPECT_EQ(LoadString(132), "Status");
    ASSERT_TRUE(LoadLanguageModule(kBuiltDe));
    EXPECT_EQ(LoadString(151), "Wartend");
    EXPECT_EQ(LoadString(60202), "&Auftrag");
    // Every text the desktop program shows has its German form.
    size_t count = 0;
    const StringEntry* all = BuiltinStrings(count);
    std::vector<uint32_t> missing;
    // Texts that read the same in German.
    const std::set<uint32_t> same = {100, 130, 131, 132, 136, 249, 254, 255, 60229, 60244, 60258, 60265};
    for (size_t i = 0; i < count; ++i) {
        uint32_t id = all[i].id;
        // The desktop program's texts: the list, the engine's status texts, commands and dialogs.
        bool ours = id < 300 || (id >= 32000 && id < 60000) || (id >= 60040 && id < 60045) || (id >= 60200 && id < 60500);
        // Id 132 is within the first range but reads "Status" in both languages, so the set lets
        // it pass. A new text that is the same in German has to be added to that set.
        if (!ours || id == IDS_APP_NAME || same.count(id)) continue;
        // A text equal to its built-in English form counts as untranslated. The ids are collected
        // and checked at the end, so one run names them all and the module is already unloaded by
        // then.
        if (LoadString(id) == all[i].text) missing.push_back(id);
    }
    SetStringLookup({});
    // findChildren returns its own list, so deleting the translators does not disturb the loop.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(LoadString(151), "Waiting");
    EXPECT_TRUE(missing.empty()) << "untranslated: " << testing::PrintToString(missing);
}

TEST_F(LanguageTest, GermanModuleBringsQtsOwnTextsForTheStandardButtons) {
    const QString qtDe = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
    if (!QFile::exists(qtDe)) {
        // Qt's own German texts come in a separate package. Without it the test is skipped on a
        // developer's machine but fails in CI, where a skip could go unnoticed.
        if (RunningInCi()) GTEST_FAIL() << "missing " << qtDe.toStdString() << " (qt6-translations-l10n)";
        GTEST_SKIP() << "qt6-translations-l10n is not installed";
    }
    ASSERT_TRUE(LoadLanguageModule(kBuiltDe));
    QMessageBox box(QMessageBox::Question, "t", "q", QMessageBox::Yes | QMessageBox::No);
    // The button texts are copied while the German translators are installed, because the
    // comparison comes after their removal.
    const QString yes = box.button(QMessageBox::Yes)->text(), no = box.button(QMessageBox::No)->text();
    SetStringLookup({});
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(yes.toStdString(), "&Ja");
    EXPECT_EQ(no.toStdString(), "&Nein");
    // A box made after the removal shows that Qt's own texts are back to English too.
    QMessageBox english(QMessageBox::Question, "t", "q", QMessageBox::Yes);
    EXPECT_EQ(english.button(QMessageBox::Yes)->text().toStdString(), "&Yes");
}

TEST_F(LanguageTest, TheGermanTipsFileIsBesideTheEnglishOne) {
    ASSERT_TRUE(LoadLanguageModule(kBuiltDe));
    // Read while German is loaded. After the cleanup the same id gives the English name, and the
    // two must differ, or German users would get the English tips.
    const std::string name = LoadString(IDS_TIPS_FILE);
    SetStringLookup({});
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_NE(name, LoadString(IDS_TIPS_FILE));
    EXPECT_TRUE(QFile::exists(QStringLiteral(QUILLABY_SOURCE_DIR "/tip/") + QString::fromStdString(name))) << name;
}

}  // namespace
}  // namespace qb::test
