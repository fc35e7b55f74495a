/*
 * Builds an options page from two alike group boxes, one for the clipboard and one for the
 * browser, each pairing a switch with a box for file types. The profile key given to each control
 * ties it to its setting, so the page keeps no values itself.
 */
#include <QLabel>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

automation::automation(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("automation");
    auto* layout = new QVBoxLayout(this);
    auto group = [&](uint32_t title, ProfileKey switchKey, uint32_t switchText, const char* switchId,
                     ProfileKey typesKey, const char* typesId) {
        auto* g = new QGroupBox(Tr(title), this);
        auto* grid = new QGridLayout(g);
        grid->addWidget(CheckBox(switchKey, Tr(switchText), switchId), 0, 0, 1, 2);
        // The text box is made before its label because Label takes the box as an argument.
        auto* types = TextBox(typesKey, typesId);
        grid->addWidget(Label(Tr(IDS_OPT_FILETYPES), types), 1, 0);
        grid->addWidget(types, 1, 1);
        layout->addWidget(g);
    };
    group(IDS_OPT_CLIPBOARD, main_key::MYCLIP, IDS_OPT_MYCLIP, "1007", main_key::MYCLIPFILE, "1000");
    group(IDS_OPT_BROWSER, main_key::MYIE, IDS_OPT_MYIE, "1019", main_key::MYIEFILE, "1003");
    layout->addStretch();
}

}  // namespace qb
