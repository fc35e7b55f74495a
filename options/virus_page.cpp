/*
 * Builds the page for running a virus scanner: a switch, the program file and its argument, one
 * below the other.
 */
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

virus::virus(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("virus");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox(main_key::RUNVIRUS, Tr(IDS_OPT_RUNVIRUS), "1007"));
    QWidget* row = nullptr;
    // The returned box is not needed, only row, the widget to place. That is why the program's
    // label below is made without a box.
    FileBox(main_key::VIRUS, "1000", "1033", IDS_OPT_PROGRAM_FILTER, &row);
    layout->addWidget(Label(Tr(IDS_OPT_AVPROGRAM)));
    layout->addWidget(row);
    auto* argument = TextBox(main_key::VIRUS1, "1001");
    layout->addWidget(Label(Tr(IDS_OPT_ARGUMENT), argument));
    layout->addWidget(argument);
    layout->addStretch();
}

}  // namespace qb
