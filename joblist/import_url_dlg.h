#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class QListWidget;

namespace qb {

class JobListCore;

// "Select URL from a file": the links and image sources of a saved HTML page, resolved against
// the address it came from; the selected entries become jobs, links first.
class CImportUrlDlg : public QDialog {
    Q_OBJECT
public:
    CImportUrlDlg(JobListCore& core, const QString& pageUrl = {}, const QString& htmlFile = {}, QWidget* parent = nullptr);
    void accept() override;

    // Reads the file again and fills both lists: at opening and after every change of a field.
    void Parse();
    void Browse();

    QLineEdit* pageBox() const { return page_; }
    QLineEdit* fileBox() const { return file_; }
    QListWidget* linkList() const { return links_; }
    QListWidget* imageList() const { return images_; }
    // The file chooser used by "..."; tests replace it.
    std::function<QString()> chooseFile;

private:
    JobListCore& core_;
    QLineEdit *page_, *file_;
    QListWidget *links_, *images_;
};

}  // namespace qb
