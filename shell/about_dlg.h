#pragma once
#include <QDialog>

namespace qb {

class CLinkStatic;

// The program's name and version, its platform, author and terms, and two links.
class CAboutBoxDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutBoxDlg(QWidget* parent = nullptr);
    CLinkStatic* mailLink() const { return mail_; }
    CLinkStatic* homeLink() const { return home_; }

    static constexpr const char* kMail = "quillaby@example.org";
    static constexpr const char* kHome = "https://quillaby.example.org/";

private:
    CLinkStatic* mail_;
    CLinkStatic* home_;
};

}  // namespace qb
