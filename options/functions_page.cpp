/*
 * Builds the page of schedule, limits and optional switches from controls bound to settings keys,
 * and has no code beyond its constructor. The base class fills them at the first showing and reads
 * them back in the order made here, so the first limit that fails stops the exchange. Labels for
 * the limits and most switches come from newline-separated string lists, matched to the key arrays
 * by position.
 */
#include <QLabel>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "resources/string_table.h"

namespace qb {

option::option(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("option");
    auto* layout = new QVBoxLayout(this);

    auto* schedule = new QGroupBox(Tr(IDS_OPT_SCHEDULE), this);
    auto* sg = new QGridLayout(schedule);
    sg->addWidget(CheckBox(main_key::TIMEDOWNLOAD, Tr(IDS_OPT_TIMEDOWNLOAD), "1069", IDS_TIP_TIMEDOWNLOAD), 0, 0);
    sg->addWidget(TextBox(main_key::DOWNLOADTIME, "1004", IDS_TIP_DOWNLOADTIME), 0, 1);
    sg->addWidget(CheckBox(main_key::AUTOSHUTDOWN, Tr(IDS_OPT_AUTOSHUTDOWN), "1071", IDS_TIP_AUTOSHUTDOWN), 1, 0, 1, 2);
    sg->setRowStretch(2, 1);
    // The schedule beside the limits, so the page fits a screen of 500 pixels at any scale.
    auto* top = new QHBoxLayout;
    top->addWidget(schedule);
    layout->addLayout(top);

    auto* prefs = new QGroupBox(Tr(IDS_OPT_PREFERENCES), this);
    auto* pg = new QGridLayout(prefs);
    // These arrays and the lines of IDS_OPT_LIMITS_LIST run in parallel: a limit moved in one must
    // move in the others, or a box gets another setting's label or tooltip.
    const ProfileKey keys[4] = {main_key::TOTALREAD, main_key::RETRY, main_key::STACKSIZE, main_key::UPDATESIZE};
    const char* ids[4] = {"1000", "1017", "1001", "1003"};
    const uint32_t tips[4] = {IDS_TIP_TOTALREAD, IDS_TIP_RETRY, IDS_TIP_STACKSIZE, IDS_TIP_UPDATESIZE};
    for (int i = 0; i < 4; ++i) {
        auto* box = NumberBox(keys[i], ids[i], tips[i]);
        pg->addWidget(Label(TrPart(IDS_OPT_LIMITS_LIST, i), box), i, 0);
        pg->addWidget(box, i, 1);
    }
    pg->setColumnStretch(2, 1);
    top->addWidget(prefs);

    auto* optional = new QGroupBox(Tr(IDS_OPT_OPTIONAL), this);
    auto* og = new QGridLayout(optional);
    const ProfileKey switches[8] = {main_key::DELETE, main_key::AUTODOWN, main_key::DISPLAYNEW, main_key::AUTODROP, main_key::NOASK, main_key::ONLYADD, main_key::LOG, main_key::HTML};
    const char* switchIds[8] = {"1007", "1022", "1070", "1041", "1019", "1063", "1079", "1085"};
    // Two to a row: i = 5 lands in row 2, column 1, and the eight fill rows 0 to 3, which leaves
    // row 4 for the adaptive switch. The last one passes 0, for which no tooltip is set.
    for (int i = 0; i < 8; ++i)
        og->addWidget(CheckBox(switches[i], TrPart(IDS_OPT_OPTIONAL_LIST, i), switchIds[i], i < 7 ? static_cast<uint32_t>(IDS_TIP_OPTIONAL) : 0u),
                      i / 2, i % 2);
    og->addWidget(CheckBox(main_key::ADAPTIVE, Tr(IDS_OPT_ADAPTIVE), "1091", IDS_TIP_ADAPTIVE), 4, 0, 1, 2);
    layout->addWidget(optional);
    layout->addStretch();
}

}  // namespace qb
