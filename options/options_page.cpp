/*
 * Moves values between the settings working copy and a page's controls. The helper methods create
 * a control and record it in bindings_ with its setting and kind; Refresh and TakeOver then walk
 * that list, one towards the controls and the other back to the fields. The first OnSetActive
 * fills the controls and runs the page's InitPage, and until then TakeOver changes nothing.
 * Derived pages add what has no binding through RefreshExtra and TakeOverExtra.
 */
#include "options/options_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "engine/prompt.h"
#include "gui/ui_common.h"
#include "options/select_dir_dlg.h"

namespace qb {

// Parts count from 0: in a text of three lines A, B and C, n = 1 gives B, and an n past the last
// part gives an empty string.
QString TrPart(uint32_t id, int n) { return Tr(id).section('\n', n, n); }

OptionsPage::OptionsPage(DownloadSettings& fields, Prompt& prompt, QWidget* parent)
    : QWidget(parent), fields_(fields), prompt_(prompt) {
    chooseFile = [this](const QString& filter, QString& path) {
        QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        // path is written only after a choice, so cancelling leaves the caller's string as it was.
        if (chosen.isEmpty()) return false;
        path = chosen;
        return true;
    };
    chooseFolder = [this](QString& folder) { return ChooseFolderInDialog(folder, prompt_, this); };
}

void OptionsPage::OnSetActive() {
    if (opened_) return;
    // Set before InitPage, because a page's rule may call TakeOver there, as fileset does, and
    // TakeOver does nothing while opened_ is false.
    opened_ = true;
    Refresh();
    InitPage();
}

// A key that is unknown or not part of the record still gets its control, name and tooltip, but no
// binding, so Refresh and TakeOver pass it by. The kind must fit the widget's class, since both
// cast by it without a check.
QWidget* OptionsPage::Bind(QWidget* w, ProfileKey key, Kind kind, const char* id, uint32_t tooltip) {
    const SettingDef* def = FindSetting(key.name());
    w->setObjectName(id);
    if (def && def->inRecord) bindings_.push_back({w, def, kind});
    Tip(w, tooltip);
    return w;
}

void OptionsPage::Tip(QWidget* w, uint32_t tooltip) {
    if (tooltip) w->setToolTip(Tr(tooltip));
}

QLineEdit* OptionsPage::NumberBox(ProfileKey key, const char* id, uint32_t tooltip) {
    auto* box = new QLineEdit(this);
    box->setMaximumWidth(100);
    return static_cast<QLineEdit*>(Bind(box, key, Kind::Number, id, tooltip));
}

QLineEdit* OptionsPage::TextBox(ProfileKey key, const char* id, uint32_t tooltip, bool masked) {
    auto* box = new QLineEdit(this);
    if (masked) box->setEchoMode(QLineEdit::Password);
    return static_cast<QLineEdit*>(Bind(box, key, Kind::Text, id, tooltip));
}

QCheckBox* OptionsPage::CheckBox(ProfileKey key, const QString& text, const char* id, uint32_t tooltip) {
    return static_cast<QCheckBox*>(Bind(new QCheckBox(text, this), key, Kind::Check, id, tooltip));
}

QComboBox* OptionsPage::IndexList(ProfileKey key, uint32_t entries, const char* id, uint32_t tooltip) {
    auto* list = new QComboBox(this);
    list->addItems(Tr(entries).split('\n'));
    // Choosing an entry stores its index at once.
    const SettingDef* def = FindSetting(key.name());
    // activated reports a choice made by the user, so setCurrentIndex in Refresh does not write to
    // the field.
    connect(list, qOverload<int>(&QComboBox::activated), this, [this, def](int i) {
        if (def && i >= 0) fields_.*def->intField = static_cast<uint32_t>(i);
    });
    return static_cast<QComboBox*>(Bind(list, key, Kind::Index, id, tooltip));
}

QComboBox* OptionsPage::TextList(ProfileKey key, const QStringList& offered, const char* id, uint32_t tooltip) {
    auto* list = new QComboBox(this);
    list->setEditable(true);
    list->addItems(offered);
    return static_cast<QComboBox*>(Bind(list, key, Kind::Edit, id, tooltip));
}

QLineEdit* OptionsPage::FileBox(ProfileKey key, const char* id, const char* buttonId, uint32_t filter, QWidget** row) {
    auto* box = TextBox(key, id);
    box->setReadOnly(true);
    auto* button = new QPushButton(QStringLiteral("..."), this);
    button->setObjectName(buttonId);
    button->setFixedWidth(32);
    const SettingDef* def = FindSetting(key.name());
    connect(button, &QPushButton::clicked, this, [this, box, def, filter] {
        TakeOver();
        QString path;
        if (!chooseFile || !chooseFile(Tr(filter), path)) return;
        // Field and box change together, as the next TakeOver copies the box's text into the field
        // again.
        fields_.*def->strField = path.toStdString();
        box->setText(path);
    });
    auto* w = new QWidget(this);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(box, 1);
    h->addWidget(button);
    *row = w;
    return box;
}

QLabel* OptionsPage::Label(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, this);
    if (buddy) label->setBuddy(buddy);
    return label;
}

void OptionsPage::Refresh() {
    for (const Binding& b : bindings_) {
        const SettingDef& d = *b.def;
        switch (b.kind) {
        case Kind::Number:
            static_cast<QLineEdit*>(b.widget)->setText(QString::number(fields_.*d.intField));
            break;
        case Kind::Text:
            static_cast<QLineEdit*>(b.widget)->setText(QString::fromStdString(fields_.*d.strField));
            break;
        case Kind::Edit:
            static_cast<QComboBox*>(b.widget)->setCurrentText(QString::fromStdString(fields_.*d.strField));
            break;
        case Kind::Check:
            static_cast<QCheckBox*>(b.widget)->setChecked(fields_.*d.intField != 0);
            break;
        case Kind::Index: {
            auto* list = static_cast<QComboBox*>(b.widget);
            const uint32_t v = fields_.*d.intField;
            // A stored index beyond the list selects nothing: with three entries, 2 selects the
            // last and 7 gives -1. TakeOver skips this kind, so the 7 survives.
            list->setCurrentIndex(v < static_cast<uint32_t>(list->count()) ? static_cast<int>(v) : -1);
            break;
        }
        }
    }
    RefreshExtra();
}

bool OptionsPage::TakeNumber(QLineEdit* box, const SettingDef& def) {
    QString text = box->text().trimmed();
    bool ok = !text.isEmpty();
    // isDigit also accepts the digits of other scripts, hence the limit to ASCII; a sign or a
    // decimal point fails too.
    for (QChar c : text) ok = ok && c.isDigit() && c.unicode() < 128;
    qulonglong v = ok ? text.toULongLong(&ok) : 0;
    // The value is held in 64 bits so that 4294967296 is refused here; cast to 32 bits first, it
    // would become 0. A number too large even for 64 bits clears ok in toULongLong.
    if (!ok || v > 0xFFFFFFFFull) {
        prompt_.ShowMessage(LoadString(IDS_POSITIVE_INTEGER), LoadString(IDS_APP_NAME), PromptKind::Warning);
    } else if (!def.InRange(static_cast<uint32_t>(v))) {
        prompt_.ShowMessage(FormatString(LoadString(IDS_INTEGER_RANGE),
                                         {std::to_string(def.lowest), std::to_string(def.highest)}),
                            LoadString(IDS_APP_NAME), PromptKind::Warning);
    } else {
        fields_.*def.intField = static_cast<uint32_t>(v);
        return true;
    }
    box->setFocus();
    box->selectAll();
    return false;
}

bool OptionsPage::TakeOver() {
    // The controls of a page not yet shown have not been filled; reading them would overwrite the
    // loaded settings.
    if (!opened_) return true;
    for (const Binding& b : bindings_) {
        const SettingDef& d = *b.def;
        switch (b.kind) {
        case Kind::Number:
            // Fields bound before the failing number have already been written, and TakeOverExtra
            // is not reached.
            if (!TakeNumber(static_cast<QLineEdit*>(b.widget), d)) return false;
            break;
        case Kind::Text:
            fields_.*d.strField = static_cast<QLineEdit*>(b.widget)->text().toStdString();
            break;
        case Kind::Edit:
            fields_.*d.strField = static_cast<QComboBox*>(b.widget)->currentText().toStdString();
            break;
        case Kind::Check:
            fields_.*d.intField = static_cast<QCheckBox*>(b.widget)->isChecked() ? 1 : 0;
            break;
        case Kind::Index:
            // Held in the field since the entry was chosen; an index nothing shows stays as stored.
            break;
        }
    }
    TakeOverExtra();
    return true;
}

}  // namespace qb
