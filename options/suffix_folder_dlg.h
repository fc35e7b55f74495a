#pragma once
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace qb {

// "Add/Modify": one row of the suffix folder table, a suffix and a folder picked with "...".
class CSuffixFolderDlg : public QDialog {
    Q_OBJECT
public:
    CSuffixFolderDlg(const QString& suffix, const QString& folder, QWidget* parent = nullptr);
    QString suffix() const;
    QString folder() const;
    QLineEdit* suffixBox() const { return suffix_; }
    QLineEdit* folderBox() const { return folder_; }
    QPushButton* browseButton() const { return browse_; }
    // The folder chooser of "..."; false when the user cancels.
    std::function<bool(QString& folder)> chooseFolder;

private:
    QLineEdit* suffix_;
    QLineEdit* folder_;
    QPushButton* browse_;
};

}  // namespace qb
