// The sheets a user needs on a small or high-density screen: at QT_SCALE_FACTOR=2 a 1600x1000
// screen holds 800x500 device-independent pixels, and the Options sheet and the job wizard,
// with their buttons, must fit into that, in English and in German, whose texts are longer.
// (ctest runs these a second time at that factor.)
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>

#include "gui_fixture.h"
#include "joblist/job_wizard.h"
#include "options/options_sheet.h"
#include "options/property_sheet_logo.h"
#include "resources/string_table.h"
#include "shell/language.h"

namespace qb::test {
namespace {

constexpr int kWidth = 800, kHeight = 500;

class ScaleTest : public GuiTest {
protected:
    ~ScaleTest() override {
        SetStringLookup({});
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }
    static void ExpectFits(QDialog& dlg, const std::string& what) {
        dlg.adjustSize();
        const QSize hint = dlg.sizeHint();
        EXPECT_LE(hint.width(), kWidth) << what;
        EXPECT_LE(hint.height(), kHeight) << what;
        // Shown at that size, every button is inside the window.
        dlg.resize(hint.boundedTo(QSize(kWidth, kHeight)));
        dlg.show();
        for (auto* button : dlg.findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            const QRect at(button->mapTo(&dlg, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dlg.rect().contains(at)) << what << ": " << button->text().toStdString();
        }
        dlg.hide();
    }
};

TEST_F(ScaleTest, TheOptionsSheetAndTheWizardFitAScreenOf800By500) {
    for (const char* language : {"English", "German"}) {
        if (std::string(language) == "German") {
            ASSERT_TRUE(LoadLanguageModule(QStringLiteral(QUILLABY_BUILD_DIR "/language/quillaby_de.qm")));
        }
        Start();
        OptionsSheet options(*core, *store, *prompt);
        // Every page in turn: the sheet is as big as its biggest page.
        QTabWidget* tabs = options.sheet().tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            ExpectFits(options.sheet(), std::string(language) + ", " + tabs->tabText(i).toStdString());
        }
        RunWizardCommand(*core, *prompt, nullptr, [&](CPropertySheetWithLogoDlg& wizard) {
            ExpectFits(wizard, std::string(language) + ", the job wizard");
            return static_cast<int>(QDialog::Rejected);
        });
        frame.reset();
        core.reset();
    }
}

}  // namespace
}  // namespace qb::test
