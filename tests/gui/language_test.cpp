#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include "fixture.h"
#include "resources/string_table.h"
#include "shell/language.h"
#include "shell/select_version_dlg.h"

namespace qb::test {
namespace {

const QString kBuiltDe = QStringLiteral(QUILLABY_BUILD_DIR "/language/quillaby_de.qm");

class LanguageTest : public FixtureTest {};

TEST_F(LanguageTest, DialogListsTheModulesAndSelectsTheCurrentOne) {
    QString dir = QString::fromStdString(sandbox.file("language"));
    QDir().mkpath(dir);
    ASSERT_TRUE(QFile::copy(kBuiltDe, dir + "/quillaby_de.qm"));
    QFile(dir + "/notes.txt").open(QIODevice::WriteOnly);
    CSelectVersionDlg first("", false, dir);
    ASSERT_EQ(first.list()->count(), 2);
    EXPECT_EQ(first.list()->itemText(0), "English(default)");
    EXPECT_EQ(first.list()->itemText(1), dir + "/quillaby_de.qm");
    EXPECT_EQ(first.list()->currentIndex(), 0);
    first.accept();
    EXPECT_EQ(first.chosen(), "English(default)");
    EXPECT_FALSE(first.dontDisplay());
    CSelectVersionDlg again(dir + "/quillaby_DE", true, dir);
    EXPECT_EQ(again.list()->currentIndex(), 1);  // prefix, letter case ignored
}

TEST_F(LanguageTest, GermanModuleReplacesEveryTextOfTheProgram) {
    EXPECT_FALSE(LoadLanguageModule(QString::fromStdString(sandbox.file("gone.qm"))));
    EXPECT_EQ(LoadString(132), "Status");
    ASSERT_TRUE(LoadLanguageModule(kBuiltDe));
    EXPECT_EQ(LoadString(151), "Wartend");
    EXPECT_EQ(LoadString(60202), "&Auftrag");
    // Every text the desktop program shows has its German form.
    size_t count = 0;
    const StringEntry* all = BuiltinStrings(count);
    std::vector<uint32_t> missing;
    for (size_t i = 0; i < count; ++i) {
        uint32_t id = all[i].id;
        bool cli = id >= 60010 && id < 60040;
        if (cli || id == 254 || id == 255 || id == 57344) continue;  // the CLI, file names, the name
        if (LoadString(id) == all[i].text && std::string(all[i].text).find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
            missing.push_back(id);
    }
    SetStringLookup({});
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    EXPECT_EQ(LoadString(151), "Waiting");
    EXPECT_TRUE(missing.empty()) << "untranslated: " << testing::PrintToString(missing);
}

}  // namespace
}  // namespace qb::test
