#include <QCheckBox>
#include <QPushButton>

#include "engine/prompt.h"
#include "engine/settings.h"
#include "fixture.h"
#include "shell/tip_file.h"
#include "shell/tips_dlg.h"

namespace qb::test {
namespace {

class TipsTest : public FixtureTest {
protected:
    std::string Tips(const std::string& content) {
        std::string path = sandbox.file("Tips_eng.txt");
        WriteFile(path, content);
        return path;
    }
    FixedPrompt prompt;
};

TEST_F(TipsTest, SkipsCommentsAndBlanksAndWrapsAround) {
    std::string path = Tips("; comment\n\n first blank\n\tTab\nOne\n;x\nTwo\nThree");
    {
        TipFile t(*store, prompt, path);
        EXPECT_EQ(t.tip(), "One");
        t.ReadNextTip();
        EXPECT_EQ(t.tip(), "Two");
        t.ReadNextTip();
        EXPECT_EQ(t.tip(), "Three");  // a last line without its line break
        t.ReadNextTip();
        EXPECT_EQ(t.tip(), "One");
    }
    // The next start goes on after the tip read last, also when the dialog was not shown.
    { TipFile t(*store, prompt, path); EXPECT_EQ(t.tip(), "Two"); }
    { TipFile t(*store, prompt, path); EXPECT_EQ(t.tip(), "Three"); }
    // A replaced file starts again at its first tip.
    store->WriteProfileString(TipFile::kSection, tip_key::TimeStamp, "Thu Jan  1 00:00:00 1970");
    { TipFile t(*store, prompt, path); EXPECT_EQ(t.tip(), "One"); }
}

TEST_F(TipsTest, NoTipLinesAndNoFileEndTheSearch) {
    TipFile none(*store, prompt, Tips(";a\n;b\n \n"));
    EXPECT_EQ(none.tip(), "");
    TipFile missing(*store, prompt, sandbox.file("gone.txt"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(missing.tip(), "Can't find tip file");
}

TEST_F(TipsTest, DialogNextAndTheStartupOption) {
    {
        CTipsDlg dlg(*store, prompt, QString::fromStdString(Tips("A\nB\n")));
        EXPECT_TRUE(dlg.showAtStartup());
        EXPECT_TRUE(dlg.startupBox()->isChecked());
        EXPECT_EQ(dlg.tipText(), "A");
        dlg.nextButton()->click();
        EXPECT_EQ(dlg.tipText(), "B");
        dlg.nextButton()->click();
        EXPECT_EQ(dlg.tipText(), "A");
        dlg.startupBox()->setChecked(false);
        dlg.accept();
    }
    EXPECT_EQ(store->GetProfileInt(TipFile::kSection, tip_key::StartUp, 0), 1u);
    CTipsDlg missing(*store, prompt, QString::fromStdString(sandbox.file("gone.txt")));
    EXPECT_FALSE(missing.nextButton()->isEnabled());
    EXPECT_FALSE(missing.showAtStartup());
}

TEST_F(TipsTest, ShippedTipsFileHasTwentyTips) {
    TipFile t(*store, prompt, std::string(QUILLABY_SOURCE_DIR) + "/tip/Tips_eng.txt");
    std::string first = t.tip();
    int n = 1;
    for (t.ReadNextTip(); t.tip() != first && n < 1000; t.ReadNextTip()) ++n;
    EXPECT_GE(n, 20);
}

}  // namespace
}  // namespace qb::test
