/*
 * Runs a dialog of tabbed pages that can also work as a wizard, and paints an engraved text to the
 * left of its buttons. On an open sheet, tab clicks, wizard steps and SetActivePage all lead to
 * TabChanged, which asks the page being left through OnKillActive and tells the new one through
 * OnSetActive. shown_ is the page last let in, below 0 before the opening, while switching_ marks
 * tab changes that TabChanged has to ignore. Pages are added before the sheet opens, and accept
 * asks the current page again before closing.
 */
#include "options/property_sheet_logo.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "options/ok_cancel_row.h"
#include "gui/ui_common.h"

namespace qb {

CPropertySheetWithLogoDlg::CPropertySheetWithLogoDlg(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), tabs_(new QTabWidget(this)), firstPage_(firstPage) {
    setObjectName("CPropertySheetWithLogoDlg");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // Every tab in sight where the screen has room (sizeHint); on a narrow screen, or one of a
    // large scale, the bar scrolls rather than pushing OK and Cancel off the screen.
    tabs_->setUsesScrollButtons(true);
    layout->addWidget(tabs_);
    // The empty stretch on the left of the buttons is the logo's band.
    const OkCancelRow row = MakeOkCancelRow(this);
    buttons_ = row.layout;
    ok_ = row.ok;
    cancel_ = row.cancel;
    layout->addLayout(buttons_);
    connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheetWithLogoDlg::TabChanged);
    SetLogoFont(QStringLiteral("SimSun"), 24, 700, true, false);
}

QSize CPropertySheetWithLogoDlg::sizeHint() const {
    QSize hint = QDialog::sizeHint();
    // A hidden bar counts nothing: the wizard is as wide as its pages.
    if (wizard_) return hint;
    // The bar's full width plus what the dialog adds around the tab widget: a bar of 700, a dialog
    // hint of 420 and a tab widget hint of 400 give 700 + 20 + 4 = 724. A screen with 640 free
    // cuts that to 640, but the result never falls below the dialog's own hint.
    const int bar = tabs_->tabBar()->sizeHint().width() + (hint.width() - tabs_->sizeHint().width()) + 4;
    const QScreen* s = screen();
    const int room = s ? s->availableGeometry().width() : bar;
    hint.setWidth(std::max(hint.width(), std::min(bar, room)));
    return hint;
}

void CPropertySheetWithLogoDlg::AddPage(QWidget* page, const QString& title) {
    // pages_, titles_ and the tabs share one index, so they grow together here. addTab also makes
    // the page a child of the tab widget, which then owns it.
    pages_.push_back(page);
    titles_.push_back(title);
    switching_ = true;  // the first tab added becomes current before the sheet runs
    tabs_->addTab(page, title);
    switching_ = false;
}

void CPropertySheetWithLogoDlg::SetLogoFont(const QString& face, int height, int weight, bool italic, bool underline) {
    logoFont_ = QFont(face);
    logoFont_.setPixelSize(height);
    logoFont_.setWeight(static_cast<QFont::Weight>(weight));
    logoFont_.setItalic(italic);
    logoFont_.setUnderline(underline);
    logoFontMade_ = true;
    update();
}

void CPropertySheetWithLogoDlg::SetWizardMode() {
    if (wizard_) return;
    wizard_ = true;
    tabs_->tabBar()->hide();
    title_ = new QLabel(this);
    title_->setObjectName("wizardTitle");
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, title_);
    back_ = new QPushButton(Tr(IDS_WIZ_BACK), this);
    back_->setObjectName("12323");
    next_ = new QPushButton(Tr(IDS_WIZ_NEXT), this);
    next_->setObjectName("12324");
    finish_ = new QPushButton(Tr(IDS_WIZ_FINISH), this);
    finish_->setObjectName("12325");
    ok_->hide();
    ok_->setDefault(false);
    // Each insertion at the same place pushes the earlier ones right, so the row reads Back, Next,
    // Finish, then the hidden OK and Cancel.
    const int at = buttons_->indexOf(ok_);
    buttons_->insertWidget(at, finish_);
    buttons_->insertWidget(at, next_);
    buttons_->insertWidget(at, back_);
    connect(back_, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next_, &QPushButton::clicked, this, [this] { Step(1); });
    connect(finish_, &QPushButton::clicked, this, &CPropertySheetWithLogoDlg::accept);
    // Until a page says otherwise, the sheet can only go on.
    SetWizardButtons(kWizNext);
    ShowPageTitle();
}

void CPropertySheetWithLogoDlg::SetWizardButtons(unsigned buttons) {
    if (!wizard_) return;
    back_->setEnabled(buttons & kWizBack);
    // Next and Finish take turns: with the Finish flag set, Next is hidden even if its own flag is
    // set too.
    const bool finish = buttons & kWizFinish;
    next_->setVisible(!finish);
    next_->setEnabled(buttons & kWizNext);
    finish_->setVisible(finish);
    (finish ? finish_ : next_)->setDefault(true);
    (finish ? next_ : finish_)->setDefault(false);
}

void CPropertySheetWithLogoDlg::Step(int delta) {
    const int to = activeIndex() + delta;
    if (to < 0 || to >= static_cast<int>(pages_.size())) return;
    SetActivePage(to);
}

void CPropertySheetWithLogoDlg::ShowPageTitle() {
    if (!title_) return;
    const int i = activeIndex();
    title_->setText(i >= 0 && i < static_cast<int>(titles_.size()) ? titles_[static_cast<size_t>(i)] : QString());
}

// During a change the tab widget already holds the new index, while shown_ still names the page
// being left until it agrees.
int CPropertySheetWithLogoDlg::activeIndex() const { return shown_ < 0 ? tabs_->currentIndex() : shown_; }

bool CPropertySheetWithLogoDlg::SetActivePage(int i) {
    if (i < 0 || i >= static_cast<int>(pages_.size())) return false;
    if (shown_ < 0) {
        // The sheet's opening: nothing to leave yet.
        shown_ = i;
        // The wanted tab may already be current, and then no signal comes, so the opening mutes
        // TabChanged and calls OnSetActive itself.
        switching_ = true;
        tabs_->setCurrentIndex(i);
        switching_ = false;
        ShowPageTitle();
        if (auto* p = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(i)])) p->OnSetActive();
        return true;
    }
    if (i == shown_) return true;
    // currentChanged is emitted within this call, so TabChanged has accepted or refused by the
    // next line, and shown_ tells which.
    tabs_->setCurrentIndex(i);
    return shown_ == i;
}

void CPropertySheetWithLogoDlg::TabChanged(int index) {
    if (switching_ || shown_ < 0 || index == shown_) return;
    auto* leaving = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(shown_)]);
    if (leaving && !leaving->OnKillActive()) {
        // The page's message has been shown and its box has the focus; the tab goes back.
        switching_ = true;
        tabs_->setCurrentIndex(shown_);
        switching_ = false;
        return;
    }
    // Updated before OnSetActive, so that activeIndex already gives the new page while that page
    // sets itself up.
    shown_ = index;
    ShowPageTitle();
    if (auto* p = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(index)])) p->OnSetActive();
}

int CPropertySheetWithLogoDlg::exec() {
    // firstPage_ has no effect once SetActivePage has opened the sheet, as the OptionsSheet
    // constructor does.
    if (shown_ < 0) SetActivePage(firstPage_);
    return QDialog::exec();
}

void CPropertySheetWithLogoDlg::accept() {
    if (shown_ >= 0) {
        auto* current = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(shown_)]);
        // Pages shown earlier were asked when they were left, so the current one is enough; its
        // refusal keeps the dialog open.
        if (current && !current->OnKillActive()) return;
    }
    QDialog::accept();
}

QRect CPropertySheetWithLogoDlg::LogoBand() const {
    // The leftmost visible button bounds the band, and in wizard mode OK is hidden. QRect's
    // corners are inclusive, so a button starting at x = 300 gives a band ending at 299.
    QRect button = (wizard_ ? back_ : ok_)->geometry();
    return QRect(QPoint(tabs_->geometry().left(), button.top()), QPoint(button.left() - 1, button.bottom()));
}

void CPropertySheetWithLogoDlg::paintEvent(QPaintEvent* e) {
    QDialog::paintEvent(e);
    if (logoText_.isEmpty()) return;
    QPainter p(this);
    if (logoFontMade_) p.setFont(logoFont_);
    const QRect band = LogoBand();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Light one pixel down and right, then shadow in place: the text looks engraved.
    p.setPen(palette().color(QPalette::Light));
    p.drawText(band.translated(1, 1), flags, logoText_);
    p.setPen(palette().color(QPalette::Dark));
    p.drawText(band, flags, logoText_);
}

}  // namespace qb
