/*
 * Builds the sound page: one switch for sounds and a grid of six events, each with a label, a file
 * box and a button. The constructor is all there is here; the controls are bound to their settings
 * by the keys passed to the OptionsPage helpers.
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

sound::sound(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("sound");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CheckBox(main_key::USESOUND, Tr(IDS_OPT_USESOUND), "1007"));
    auto* events = new QGroupBox(Tr(IDS_OPT_EVENT), this);
    auto* grid = new QGridLayout(events);
    const ProfileKey keys[6] = {main_key::SOUND1, main_key::SOUND2, main_key::SOUND3, main_key::SOUND4, main_key::SOUND5, main_key::SOUND6};
    const char* boxIds[6] = {"1000", "1001", "1003", "1004", "1017", "1018"};
    const char* buttonIds[6] = {"1033", "1044", "1046", "1080", "1081", "1082"};
    // One index ties a row together: i = 2 joins SOUND3, box "1003", button "1046" and the third
    // event text.
    for (int i = 0; i < 6; ++i) {
        QWidget* row = nullptr;
        // The box is needed for the label, while row is the widget that goes into the grid.
        QLineEdit* box = FileBox(keys[i], boxIds[i], buttonIds[i], IDS_OPT_WAVE_FILTER, &row);
        grid->addWidget(Label(TrPart(IDS_OPT_EVENTS_LIST, i), box), i, 0);
        grid->addWidget(row, i, 1);
    }
    layout->addWidget(events);
    layout->addStretch();
}

}  // namespace qb
