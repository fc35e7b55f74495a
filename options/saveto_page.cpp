/*
 * Builds the page that says where downloads are saved: a table of suffixes with their folders, a
 * default folder, and the choice for a file that already exists. InitPage and RefreshExtra carry
 * the settings into the controls, and TakeOverExtra carries them back. The table is held in the
 * settings as two line lists, SURFIX and FOLDER, paired by line number. Adding, deleting and
 * modifying change just the table; the lists follow when TakeOverExtra runs.
 */
#include <QLabel>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/line_list.h"
#include "gui/ui_common.h"
#include "options/options_pages.h"
#include "options/suffix_folder_dlg.h"
#include "resources/string_table.h"

namespace qb {

saveto::saveto(DownloadSettings& fields, Prompt& prompt, QWidget* parent) : OptionsPage(fields, prompt, parent) {
    setObjectName("saveto");
    auto* layout = new QVBoxLayout(this);

    auto* classified = new QGroupBox(Tr(IDS_OPT_CLASSIFIED), this);
    auto* cg = new QVBoxLayout(classified);
    table_ = new QTreeWidget(this);
    table_->setObjectName("1045");
    table_->setRootIsDecorated(false);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setColumnCount(2);
    table_->setHeaderLabels({TrPart(IDS_OPT_COLUMNS_LIST, 0), TrPart(IDS_OPT_COLUMNS_LIST, 1)});
    table_->header()->resizeSection(0, 100);
    table_->header()->resizeSection(1, 299);
    cg->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    const char* buttonIds[3] = {"1033", "1044", "1046"};
    // The text, the object name and the handler of a button share one index: i = 2 gives the third
    // text part, "1046" and OnModify. Reorder all three together.
    void (saveto::*handlers[3])() = {&saveto::OnAdd, &saveto::OnDelete, &saveto::OnModify};
    buttons->addStretch();
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(TrPart(IDS_OPT_BUTTONS_LIST, i), this);
        b->setObjectName(buttonIds[i]);
        connect(b, &QPushButton::clicked, this, handlers[i]);
        buttons->addWidget(b);
    }
    cg->addLayout(buttons);
    layout->addWidget(classified);

    auto* defaultRow = new QHBoxLayout;
    path_ = TextBox(main_key::PATH, "1000");
    // The folder cannot be typed here; OnChooseDefault writes it.
    path_->setReadOnly(true);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName("1080");
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &saveto::OnChooseDefault);
    defaultRow->addWidget(Label(Tr(IDS_OPT_DEFAULT), path_));
    defaultRow->addWidget(path_, 1);
    defaultRow->addWidget(browse);
    layout->addLayout(defaultRow);

    auto* exists = new QGroupBox(Tr(IDS_OPT_SAMEFILE), this);
    auto* eg = new QHBoxLayout(exists);
    sameFile_ = new QButtonGroup(this);
    const char* radioIds[3] = {"1088", "1089", "1090"};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(TrPart(IDS_OPT_SAMEFILE_LIST, i), exists);
        r->setObjectName(radioIds[i]);
        // The button's id is the value stored in SAMEFILE: the third radio button stores 2.
        sameFile_->addButton(r, i);
        eg->addWidget(r);
    }
    layout->addWidget(exists);

    // The default row editor, held in a member so that another can take its place. chooseFolder is
    // read at each call, so one assigned after construction is used. The two strings change only
    // when the dialog is accepted.
    editRow = [this](QString& suffix, QString& folder) {
        CSuffixFolderDlg dlg(suffix, folder, this);
        dlg.chooseFolder = chooseFolder;
        if (dlg.exec() != QDialog::Accepted) return false;
        suffix = dlg.suffix();
        folder = dlg.folder();
        return true;
    };
}

// Clears the table first, so a second call does not double the rows. The suffixes decide the
// number of rows: three suffixes with two folders give a third row whose folder is empty.
void saveto::InitPage() {
    table_->clear();
    const std::vector<std::string> suffixes = SplitLineList(fields_.SURFIX);
    const std::vector<std::string> folders = SplitLineList(fields_.FOLDER);
    for (const std::string& s : suffixes) new QTreeWidgetItem(table_, {QString::fromStdString(s), QString()});
    // Folders without a row are dropped.
    for (size_t i = 0; i < folders.size() && i < suffixes.size(); ++i)
        table_->topLevelItem(static_cast<int>(i))->setText(1, QString::fromStdString(folders[i]));
}

void saveto::RefreshExtra() {
    // button() gives null for a value that is no button's id, which leads to the branch below.
    QAbstractButton* b = sameFile_->button(static_cast<int>(fields_.SAMEFILE));
    if (b) b->setChecked(true);
    else if (sameFile_->checkedButton()) {
        // A stored value with no button shows none checked.
        sameFile_->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so exclusiveness is off just
        // for this call.
        sameFile_->checkedButton()->setChecked(false);
        sameFile_->setExclusive(true);
    }
}

void saveto::TakeOverExtra() {
    // checkedId() is -1 when no button is checked. The field then keeps its value, so a stored 7,
    // which has no button, is not overwritten.
    if (sameFile_->checkedId() >= 0) fields_.SAMEFILE = static_cast<uint32_t>(sameFile_->checkedId());
    std::string suffixes, folders;
    // Each row adds one line to both lists, even when its folder is empty, so line i of FOLDER
    // still belongs to line i of SURFIX.
    for (int i = 0; i < table_->topLevelItemCount(); ++i) {
        suffixes += table_->topLevelItem(i)->text(0).toStdString() + "\n";
        folders += table_->topLevelItem(i)->text(1).toStdString() + "\n";
    }
    fields_.SURFIX = suffixes;
    fields_.FOLDER = folders;
}

// A cancelled edit, an empty suffix or an empty folder adds nothing. The table owns the new item.
void saveto::OnAdd() {
    QString suffix, folder;
    if (!editRow || !editRow(suffix, folder) || suffix.isEmpty() || folder.isEmpty()) return;
    new QTreeWidgetItem(table_, {suffix, folder});
}

void saveto::OnDelete() {
    QTreeWidgetItem* item = table_->currentItem();
    // The current item need not be selected, so both are asked. Deleting an item also takes it out
    // of its table.
    if (item && item->isSelected()) delete item;
}

void saveto::OnModify() {
    QTreeWidgetItem* item = table_->currentItem();
    if (!item || !item->isSelected()) return;
    // The editor works on copies, so the row stays as it was on cancel or when a part comes back
    // empty.
    QString suffix = item->text(0), folder = item->text(1);
    if (!editRow || !editRow(suffix, folder) || suffix.isEmpty() || folder.isEmpty()) return;
    item->setText(0, suffix);
    item->setText(1, folder);
}

void saveto::OnChooseDefault() {
    // Takes the controls over before PATH is read as the chooser's starting folder.
    TakeOver();
    QString folder = QString::fromStdString(fields_.PATH);
    if (!chooseFolder || !chooseFolder(folder)) return;
    // Field and box are set together so that they agree; on cancel neither changes.
    fields_.PATH = folder.toStdString();
    path_->setText(folder);
}

}  // namespace qb
