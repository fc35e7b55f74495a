#pragma once
#include <QDialog>
#include <QFont>
#include <QString>

#include <vector>

class QPushButton;
class QTabWidget;

namespace qb {

// A page of a CPropertySheetWithLogoDlg: told when it becomes the shown page and asked whether
// it may be left (its controls taken over with their checks).
class SheetPage {
public:
    virtual ~SheetPage() = default;
    virtual void OnSetActive() {}
    // False keeps the sheet on this page; the page has said why.
    virtual bool OnKillActive() { return true; }
};

// The property sheet that paints the program's name as an engraved logo in the band beside its
// buttons. Pages are widgets that may also be SheetPages; the sheet has OK and Cancel, no Apply.
class CPropertySheetWithLogoDlg : public QDialog {
    Q_OBJECT
public:
    CPropertySheetWithLogoDlg(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);

    void AddPage(QWidget* page, const QString& title);
    void SetLogoText(const QString& text) { logoText_ = text; update(); }
    void SetLogoFont(const QString& face, int height, int weight, bool italic, bool underline);

    int exec() override;
    void accept() override;
    // Shows page i when the shown page may be left; false when it may not.
    bool SetActivePage(int i);
    int activeIndex() const;
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    const QString& logoText() const { return logoText_; }
    // The band the logo is drawn in, in the sheet's coordinates.
    QRect LogoBand() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void TabChanged(int index);

    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::vector<QWidget*> pages_;
    QFont logoFont_;
    bool logoFontMade_ = false;
    QString logoText_;
    int firstPage_;
    int shown_ = -1;
    bool switching_ = false;
};

}  // namespace qb
