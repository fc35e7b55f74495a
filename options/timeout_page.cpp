/*
 * Builds the page of four timeouts, each a labelled number box bound to its own setting.
 */
#include <QLabel>
#include <QGridLayout>
#include <QLineEdit>

#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

timeout::timeout(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("timeout");
    auto* grid = new QGridLayout(this);
    // The four boxes share one label; their tooltips tell them apart.
    const ProfileKey keys[4] = {main_key::CONNECTOUT, main_key::READOUT, main_key::WRITEOUT, main_key::ACCEPTOUT};
    const char* ids[4] = {"1000", "1001", "1003", "1004"};
    for (int i = 0; i < 4; ++i) {
        // Keys, ids and tooltip parts share the index: i = 1 binds READOUT to box "1001".
        auto* box = NumberBox(keys[i], ids[i]);
        box->setToolTip(TrPart(IDS_TIP_TIMEOUT_LIST, i));
        grid->addWidget(Label(Tr(IDS_OPT_TIMEOUT), box), i, 0);
        grid->addWidget(box, i, 1);
    }
    // Row 4 and column 2 hold no widget; they take the spare room and keep the boxes at the top
    // left.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
}

}  // namespace qb
