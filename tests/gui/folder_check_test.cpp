/*
 * Checks the folder rules at two levels: functions that judge a name or a path and report through
 * their return value, and the chooser dialog, which closes only on a usable folder. The first test
 * works on strings alone, while the later ones use the fixture's sandbox because they create real
 * folders. FixedPrompt gives a preset answer and records what it was asked or told. Its counters
 * run on through a test, so the order of the checks matters.
 */
#include <sys/stat.h>

#include <climits>
#include <vector>

#include <QLineEdit>
#include <QPushButton>

#include "engine/prompt.h"
#include "fixture.h"
#include "options/directory_check.h"
#include "options/select_dir_dlg.h"

namespace qb::test {
namespace {

// The name with a NUL is built with its length, 3: a plain literal would end at the NUL and leave
// "a", a good name. NAME_MAX is tried from both sides, so that many characters pass and one more
// fails.
TEST(FolderCheckTest, NamesAndPathsInValidateMode) {
    // Only what Linux refuses; hidden folders and the characters other systems reserve are fine.
    for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", std::string("a\0b", 3), std::string(NAME_MAX + 1, 'n')})
        EXPECT_FALSE(IsValidNameComponent(bad)) << bad.substr(0, 40);
    for (const std::string& good : std::vector<std::string>{"a", "a b", "a.b", ".config", "...", " a", "a.", "a\"b", "a*", "a:b", "a<b>", "a?",
                                   "a\\b", "a|b", std::string(NAME_MAX, 'n')})
        EXPECT_TRUE(IsValidNameComponent(good)) << good.substr(0, 40);

    struct Case { std::string path; int result; };
    const Case cases[] = {
        {"", 1}, {"relative/dir", 1}, {"//server/share", 1}, {"/a//b", 1}, {"/a/", 1}, {"/a/../b", 1},
        {"/a/./b", 1}, {std::string(4096, 'a'), 1}, {"/a/" + std::string(NAME_MAX + 1, 'n'), 1},
        {"/", 0}, {"/a/b", 0}, {"/home/user/My Downloads", 0}, {"/home/user/.cache/dl", 0}, {"/a/b?:*", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MakeDirectoryPath(c.path, false), c.result) << c.path.substr(0, 40);
}

class FolderCheckFixture : public FixtureTest {};

TEST_F(FolderCheckFixture, CreateModeAndTheQuestions) {
    // None of the three levels exists yet, so a result of 0 means the parents were created too.
    std::string nested = sandbox.file("new/deeper/folder");
    EXPECT_EQ(MakeDirectoryPath(nested, true), 0);
    EXPECT_TRUE(FileExists(nested));
    // A regular file can't hold a folder: the path is well formed but creation fails, which gives
    // 2 instead of the 1 for a malformed path.
    WriteFile(sandbox.file("plain"), "x");
    EXPECT_EQ(MakeDirectoryPath(sandbox.file("plain/sub"), true), 2);

    FixedPrompt no(false), yes(true);
    EXPECT_EQ(CheckDirectory(sandbox.path(), no), 0);
    EXPECT_EQ(no.asked, 0);
    std::string missing = sandbox.file("missing");
    EXPECT_EQ(CheckDirectory(missing, no), -1);  // declined: no further message
    EXPECT_EQ(no.asked, 1);
    EXPECT_TRUE(no.lastMessage.empty());
    EXPECT_FALSE(FileExists(missing));
    EXPECT_EQ(CheckDirectory(missing, yes), 0);
    EXPECT_TRUE(FileExists(missing));
    EXPECT_EQ(CheckDirectory("/a//b", yes), 1);
    EXPECT_EQ(yes.lastMessage, "The directory:\n\n/a//b\n\nis invalid.");
    EXPECT_EQ(yes.lastKind, PromptKind::Warning);
    // The question is answered yes here, so the 2 comes from the creation that follows, and the
    // message names that failure.
    EXPECT_EQ(CheckDirectory(sandbox.file("plain/sub"), yes), 2);
    EXPECT_EQ(yes.lastMessage, "The folder:\n\n" + sandbox.file("plain/sub") + "\n\ncan not be created.");
}

TEST_F(FolderCheckFixture, ChooserStaysOpenUntilTheFolderIsGood) {
    FixedPrompt no(false);
    CSelectDirDlg dlg("Select directory", "Select a directory or create a new directory",
                      QString::fromStdString(sandbox.path()), no);
    EXPECT_EQ(dlg.pathBox()->text().toStdString(), sandbox.path());
    dlg.pathBox()->setText("");
    EXPECT_FALSE(dlg.okButton()->isEnabled());
    // OK needs only some text. Whether the folder exists is settled in accept(), which asks and,
    // on a no, leaves the dialog open.
    dlg.pathBox()->setText(QString::fromStdString(sandbox.file("nothere")));
    EXPECT_TRUE(dlg.okButton()->isEnabled());
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(no.asked, 1);
    EXPECT_TRUE(no.lastMessage.empty());
    dlg.pathBox()->setText(QString::fromStdString(sandbox.path()));
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.path().toStdString(), sandbox.path());
    // A hidden folder, as the chooser lists it, is taken.
    const std::string hidden = sandbox.file(".hidden: a?");
    ::mkdir(hidden.c_str(), 0700);
    CSelectDirDlg other("Select directory", "", QString::fromStdString(hidden), no);
    other.accept();
    EXPECT_EQ(other.result(), QDialog::Accepted);
    EXPECT_EQ(other.path().toStdString(), hidden);
}

}  // namespace
}  // namespace qb::test
