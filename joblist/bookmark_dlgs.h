#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace qb {

// "Add to bookmark": a name and a URL.
class CAddBookmarkDlg : public QDialog {
    Q_OBJECT
public:
    CAddBookmarkDlg(const QString& name, const QString& url, QWidget* parent = nullptr);
    QString name() const;
    QString url() const;
    QLineEdit* nameBox() const { return name_; }
    QLineEdit* urlBox() const { return url_; }

private:
    QLineEdit *name_, *url_;
};

// "Edit bookmark": the bookmarks as a list of names, with Add, Delete and Modify on copies that
// only OK hands back.
class CEditBookmarksDlg : public QDialog {
    Q_OBJECT
public:
    CEditBookmarksDlg(std::vector<std::string> names, std::vector<std::string> urls, QWidget* parent = nullptr);
    void OnAdd();
    void OnDelete();
    void OnModify();

    const std::vector<std::string>& names() const { return names_; }
    const std::vector<std::string>& urls() const { return urls_; }
    QListWidget* list() const { return list_; }
    QLabel* urlText() const { return urlText_; }
    // Runs the Add to bookmark dialog for Add and Modify; tests replace it.
    std::function<int(CAddBookmarkDlg&)> runEntry;

private:
    void ShowSelected();
    int RunEntry(CAddBookmarkDlg& d);

    std::vector<std::string> names_, urls_;
    QListWidget* list_;
    QLabel* urlText_;
};

}  // namespace qb
