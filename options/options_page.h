#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "engine/settings.h"
#include "options/property_sheet_logo.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qb {

class Prompt;

// What the Options pages share: the sheet's working copy of the settings, the exchange between
// its fields and the controls with the range checks of the settings table, and the tooltips.
// A page's controls are filled the first time the page is shown; a page never shown gives back
// exactly the values copied in.
class OptionsPage : public QWidget, public SheetPage {
    Q_OBJECT
public:
    OptionsPage(DownloadSettings& fields, Prompt& prompt, QWidget* parent = nullptr);

    void OnSetActive() override;
    bool OnKillActive() override { return TakeOver(); }
    bool opened() const { return opened_; }
    // Fields to controls.
    void Refresh();
    // Controls to fields in the page's order; false at the first number that fails (its message
    // shown, the focus in its box; the fields after it keep their values).
    virtual bool TakeOver();

    // The file chooser of the "..." buttons; tests replace it. False when the user cancels.
    std::function<bool(const QString& filter, QString& path)> chooseFile;
    // The folder chooser; tests replace it.
    std::function<bool(QString& folder)> chooseFolder;

protected:
    // The page's first showing: its extra fill and its rules, after the controls are filled.
    virtual void InitPage() {}
    virtual void RefreshExtra() {}
    virtual void TakeOverExtra() {}

    // Controls bound to a key of the settings table, exchanged in the order they are made.
    QLineEdit* NumberBox(ProfileKey key, const char* id, uint32_t tooltip = 0);
    QLineEdit* TextBox(ProfileKey key, const char* id, uint32_t tooltip = 0, bool masked = false);
    QCheckBox* CheckBox(ProfileKey key, const QString& text, const char* id, uint32_t tooltip = 0);
    // A drop-down list whose entries are the "\n"-separated parts of `entries`; the key holds the index.
    QComboBox* IndexList(ProfileKey key, uint32_t entries, const char* id, uint32_t tooltip = 0);
    // An editable drop-down list whose text is the key's value.
    QComboBox* TextList(ProfileKey key, const QStringList& offered, const char* id, uint32_t tooltip = 0);
    // A read-only box with a "..." button beside it that opens the file chooser with `filter`.
    QLineEdit* FileBox(ProfileKey key, const char* id, const char* buttonId, uint32_t filter, QWidget** row);
    QLabel* Label(const QString& text, QWidget* buddy = nullptr);
    void Tip(QWidget* w, uint32_t tooltip);

    DownloadSettings& fields_;
    Prompt& prompt_;

private:
    enum class Kind { Number, Text, Check, Index, Edit };
    struct Binding {
        QWidget* widget;
        const SettingDef* def;
        Kind kind;
    };
    QWidget* Bind(QWidget* w, ProfileKey key, Kind kind, const char* id, uint32_t tooltip);
    bool TakeNumber(QLineEdit* box, const SettingDef& def);

    std::vector<Binding> bindings_;
    bool opened_ = false;
};

// The n-th of the "\n"-separated parts of a string-table text.
QString TrPart(uint32_t id, int n);

}  // namespace qb
