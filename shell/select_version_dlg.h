#pragma once
#include <QDialog>
#include <QLocale>

class QCheckBox;
class QComboBox;

namespace qb {

// The language dialog: "English(default)" and every language module in `languageDir`, each
// shown by its language's own name and standing for its full path; the entry whose path begins
// with the current choice is selected. With no choice yet (the first start), the module of the
// system's language is, and English when there is none.
class CSelectVersionDlg : public QDialog {
    Q_OBJECT
public:
    CSelectVersionDlg(const QString& currentLan, bool noSelect, const QString& languageDir, QWidget* parent = nullptr,
                      const QLocale& system = QLocale::system());
    // The chosen entry as CURRENTLAN holds it: a module's full path or "English(default)".
    QString chosen() const { return chosen_; }
    bool dontDisplay() const { return dontDisplay_; }
    QComboBox* list() const { return list_; }
    QCheckBox* checkBox() const { return check_; }
    void accept() override;

    static constexpr const char* kLanguagesHome = "https://quillaby.example.org/languages/";

private:
    QComboBox* list_;
    QCheckBox* check_;
    QString chosen_;
    bool dontDisplay_ = false;
};

}  // namespace qb
