#pragma once
#include <QDialog>
#include <QFont>
#include <QString>

#include <vector>

class QHBoxLayout;
class QLabel;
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

// The buttons a page of a sheet in wizard mode offers; Finish takes the place of Next.
enum WizardButtons : unsigned { kWizBack = 1, kWizNext = 2, kWizFinish = 4 };

// The property sheet that paints the program's name as an engraved logo in the band beside its
// buttons. Pages are widgets that may also be SheetPages; the sheet has OK and Cancel, no Apply.
// In wizard mode the pages are walked one at a time with Back, Next, Finish and Cancel: no tabs,
// the shown page's title above it, and Finish ends the sheet as OK does.
class CPropertySheetWithLogoDlg : public QDialog {
    Q_OBJECT
public:
    CPropertySheetWithLogoDlg(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);

    void AddPage(QWidget* page, const QString& title);
    void SetLogoText(const QString& text) { logoText_ = text; update(); }
    void SetLogoFont(const QString& face, int height, int weight, bool italic, bool underline);

    // Before the sheet runs.
    void SetWizardMode();
    bool IsWizardMode() const { return wizard_; }
    // Called by a page when it becomes active: which of kWizBack, kWizNext, kWizFinish it offers.
    void SetWizardButtons(unsigned buttons);

    int exec() override;
    void accept() override;
    // Wide enough for every tab title where the screen has room, never wider than the screen.
    QSize sizeHint() const override;
    // Shows page i when the shown page may be left; false when it may not.
    bool SetActivePage(int i);
    int activeIndex() const;
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* finishButton() const { return finish_; }
    QLabel* pageTitle() const { return title_; }
    const QString& logoText() const { return logoText_; }
    // The band the logo is drawn in, in the sheet's coordinates.
    QRect LogoBand() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void TabChanged(int index);
    void ShowPageTitle();
    void Step(int delta);

    QTabWidget* tabs_;
    QPushButton* ok_;
    QPushButton* cancel_;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QLabel* title_ = nullptr;
    QHBoxLayout* buttons_;
    std::vector<QWidget*> pages_;
    std::vector<QString> titles_;
    QFont logoFont_;
    bool logoFontMade_ = false;
    QString logoText_;
    int firstPage_;
    int shown_ = -1;
    bool switching_ = false;
    bool wizard_ = false;
};

}  // namespace qb
