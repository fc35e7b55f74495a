#include "options/property_sheet_logo.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "shell/ui_ids.h"

namespace qb {

CPropertySheetWithLogoDlg::CPropertySheetWithLogoDlg(const QString& caption, QWidget* parent, int firstPage)
    : QDialog(parent), tabs_(new QTabWidget(this)), firstPage_(firstPage) {
    setObjectName("CPropertySheetWithLogoDlg");
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    // Every tab in sight, as the sheet's tab rows show them.
    tabs_->setUsesScrollButtons(false);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(Tr(IDS_BTN_OK), this);
    ok_->setObjectName("1");
    ok_->setDefault(true);
    cancel_ = new QPushButton(Tr(IDS_BTN_CANCEL), this);
    cancel_->setObjectName("2");
    // The empty stretch on the left is the logo's band.
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &CPropertySheetWithLogoDlg::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, &CPropertySheetWithLogoDlg::TabChanged);
    SetLogoFont(QStringLiteral("SimSun"), 24, 700, true, false);
}

void CPropertySheetWithLogoDlg::AddPage(QWidget* page, const QString& title) {
    pages_.push_back(page);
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

int CPropertySheetWithLogoDlg::activeIndex() const { return shown_ < 0 ? tabs_->currentIndex() : shown_; }

bool CPropertySheetWithLogoDlg::SetActivePage(int i) {
    if (i < 0 || i >= static_cast<int>(pages_.size())) return false;
    if (shown_ < 0) {
        // The sheet's opening: nothing to leave yet.
        shown_ = i;
        switching_ = true;
        tabs_->setCurrentIndex(i);
        switching_ = false;
        if (auto* p = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(i)])) p->OnSetActive();
        return true;
    }
    if (i == shown_) return true;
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
    shown_ = index;
    if (auto* p = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(index)])) p->OnSetActive();
}

int CPropertySheetWithLogoDlg::exec() {
    if (shown_ < 0) SetActivePage(firstPage_);
    return QDialog::exec();
}

void CPropertySheetWithLogoDlg::accept() {
    if (shown_ >= 0) {
        auto* current = dynamic_cast<SheetPage*>(pages_[static_cast<size_t>(shown_)]);
        if (current && !current->OnKillActive()) return;
    }
    QDialog::accept();
}

QRect CPropertySheetWithLogoDlg::LogoBand() const {
    QRect button = ok_->geometry();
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
