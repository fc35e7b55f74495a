// The sheets a user needs on a small or high-density screen: at QT_SCALE_FACTOR=2 a 1600x1000
// screen holds 800x500 device-independent pixels, and the Options sheet and the job wizard,
// with their buttons, must fit into that. (ctest runs these a second time at that factor.)
#include <QPushButton>
#include <QTabWidget>

#include "gui_fixture.h"
#include "joblist/job_wizard.h"
#include "options/options_sheet.h"
#include "options/property_sheet_logo.h"

namespace qb::test {
namespace {

constexpr int kWidth = 800, kHeight = 500;

class ScaleTest : public GuiTest {};

TEST_F(ScaleTest, TheOptionsSheetAndTheWizardFitAScreenOf800By500) {
    Start();
    OptionsSheet options(*core, *store, *prompt);
    auto fits = [](QDialog& dlg, const char* what) {
        dlg.adjustSize();
        const QSize hint = dlg.sizeHint();
        EXPECT_LE(hint.width(), kWidth) << what;
        EXPECT_LE(hint.height(), kHeight) << what;
        EXPECT_LE(dlg.minimumSizeHint().height(), kHeight) << what;
        // Shown at that size, OK and Cancel are inside the window.
        dlg.resize(hint.boundedTo(QSize(kWidth, kHeight)));
        dlg.show();
        for (auto* button : dlg.findChildren<QPushButton*>()) {
            if (!button->isVisible()) continue;
            const QRect at(button->mapTo(&dlg, QPoint(0, 0)), button->size());
            EXPECT_TRUE(dlg.rect().contains(at)) << what << ": " << button->text().toStdString();
        }
        dlg.hide();
    };
    // Every page in turn: the sheet is as big as its biggest page.
    QTabWidget* tabs = options.sheet().tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        fits(options.sheet(), tabs->tabText(i).toStdString().c_str());
    }
    RunWizardCommand(*core, *prompt, nullptr, [&](CPropertySheetWithLogoDlg& wizard) {
        fits(wizard, "the job wizard");
        return static_cast<int>(QDialog::Rejected);
    });
}

}  // namespace
}  // namespace qb::test
