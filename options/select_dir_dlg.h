#pragma once
#include <QDialog>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace qb {

class Prompt;

// The folder chooser: a tree of folders, the prompt, a status line and an editable path box.
// Choosing a folder in the tree writes its path into the box; OK checks the box's folder with
// CheckDirectory (which may create it) and stays open while the check fails.
class CSelectDirDlg : public QDialog {
    Q_OBJECT
public:
    CSelectDirDlg(const QString& caption, const QString& prompt, const QString& startFolder,
                  Prompt& questions, QWidget* owner = nullptr);
    QString path() const { return path_; }
    QLineEdit* pathBox() const { return pathBox_; }
    QPushButton* okButton() const { return ok_; }
    QTreeView* tree() const { return tree_; }
    void accept() override;

private:
    void SelectionChanged();
    void PathEdited(const QString& text);

    Prompt& questions_;
    QFileSystemModel* fs_;
    QTreeView* tree_;
    QLabel* status_;
    QLineEdit* pathBox_;
    QPushButton* ok_;
    QString path_;
};

// Shows the folder chooser with its usual caption and prompt, starting at `folder`; true (and
// `folder` set to the choice) when the user confirmed one.
bool ChooseFolderInDialog(QString& folder, Prompt& questions, QWidget* owner);

}  // namespace qb
