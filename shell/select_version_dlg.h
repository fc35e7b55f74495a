#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;

namespace qb {

// The language dialog: "English(default)" and every language module in `languageDir`, each as
// its full path; the entry that begins with the current choice is selected.
class CSelectVersionDlg : public QDialog {
    Q_OBJECT
public:
    CSelectVersionDlg(const QString& currentLan, bool noSelect, const QString& languageDir, QWidget* parent = nullptr);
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
