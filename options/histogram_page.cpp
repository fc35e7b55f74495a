/*
 * Builds the page for the histogram's full-scale rate and its three colours. The rate is a bound
 * number box, but the colour lists have no binding, so this class moves their values itself:
 * InitPage fills them from fields_ at the first showing, and TakeOverExtra writes them back once
 * the rate has passed its check.
 */
#include <QLabel>
#include <QGridLayout>
#include <QLineEdit>

#include "gui/ui_common.h"
#include "options/color_combo_box.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

setrate::setrate(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("setrate");
    auto* grid = new QGridLayout(this);
    auto* maxRate = NumberBox(main_key::MAXRATE, "1000", IDS_TIP_MAXRATE);
    grid->addWidget(Label(Tr(IDS_OPT_MAXRATE), maxRate), 0, 0);
    grid->addWidget(maxRate, 0, 1);
    const char* ids[3] = {"1026", "1037", "1064"};
    for (int i = 0; i < 3; ++i) {
        lists_[i] = new CColorComboBox(this);
        lists_[i]->setObjectName(ids[i]);
        grid->addWidget(Label(TrPart(IDS_OPT_COLOURS_LIST, i), lists_[i]), i + 1, 0);
        grid->addWidget(lists_[i], i + 1, 1);
    }
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
}

void setrate::InitPage() {
    // The order back, front, write has to match TakeOverExtra and the lines of
    // IDS_OPT_COLOURS_LIST.
    uint32_t* colours[3] = {&fields_.BACKCOLOR, &fields_.FRONTCOLOR, &fields_.WRITECOLOR};
    for (int i = 0; i < 3; ++i) {
        lists_[i]->SetColour(*colours[i]);
        lists_[i]->Fill();
        // A colour not among the sixteen is black from here on.
        *colours[i] = lists_[i]->colour();
    }
}

void setrate::TakeOverExtra() {
    uint32_t* colours[3] = {&fields_.BACKCOLOR, &fields_.FRONTCOLOR, &fields_.WRITECOLOR};
    for (int i = 0; i < 3; ++i) {
        const int at = lists_[i]->currentIndex();
        // With no entry selected the index is -1, and the list's present colour is kept.
        if (at >= 0) lists_[i]->SetColour(CColorComboBox::ColourAt(at));
        *colours[i] = lists_[i]->colour();
    }
}

}  // namespace qb
