/*
 * Shows the tips of a TipFile in a dialog: a painted white panel with the tip text laid over it,
 * and below it a row with the start-up box and two buttons. The dialog owns the TipFile, which has
 * already read a tip when the label is first filled; Next reads another and copies it to the
 * label. Destroying the dialog destroys the TipFile, which saves its position.
 */
#include "shell/tips_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/ui_common.h"
#include "shell/tip_file.h"
#include "shell/toolbar_icons.h"

namespace qb {
namespace {

// The white picture area: the bulb at the top left and "Do you know..." beside it.
class TipPicture : public QWidget {
public:
    explicit TipPicture(QWidget* parent) : QWidget(parent) {
        setObjectName("1000");
        setMinimumSize(380, 150);
        // Qt does not clear the background for this widget, so paintEvent must cover the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QLabel* text = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QColor(128, 128, 128));
        // A one-pixel outline reaches one pixel beyond the given width and height, so both are
        // reduced to keep the right and bottom edges visible.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        QPixmap bulb = TipBitmap();
        p.drawPixmap(0, 0, bulb);
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.4);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(bulb.width() + 8, 0, width() - bulb.width() - 8, bulb.height()),
                   Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Tr(106));
    }
};

}  // namespace

CTipsDlg::CTipsDlg(ProfileStore& store, Prompt& prompt, const QString& path, QWidget* parent)
    : QDialog(parent), tips_(std::make_unique<TipFile>(store, prompt, path.toStdString())) {
    setObjectName("CTipsDlg");
    setWindowTitle(Tr(IDS_TIPS_TITLE));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new TipPicture(this);
    auto* inner = new QVBoxLayout(picture);
    // Keeps the label clear of what paintEvent draws: with the 48 by 56 bulb the text starts 56
    // pixels from the left and 60 from the top.
    inner->setContentsMargins(TipBitmap().width() + 8, TipBitmap().height() + 4, 12, 12);
    text_ = new QLabel(picture);
    text_->setObjectName("1004");
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setAutoFillBackground(true);
    QPalette pal = text_->palette();
    // Both colours are set because the panel is white under any theme; a dark theme's light text
    // would vanish on it.
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    text_->setPalette(pal);
    inner->addWidget(text_, 1);
    layout->addWidget(picture, 1);

    auto* row = new QHBoxLayout;
    startup_ = new QCheckBox(Tr(IDS_TIPS_STARTUP), this);
    startup_->setObjectName("1001");
    startup_->setChecked(tips_->showAtStartup());
    next_ = new QPushButton(Tr(IDS_TIPS_NEXT), this);
    next_->setObjectName("1002");
    auto* close = new QPushButton(Tr(IDS_TIPS_CLOSE), this);
    close->setObjectName("IDOK");
    close->setDefault(true);
    row->addWidget(startup_);
    row->addStretch();
    row->addWidget(next_);
    row->addWidget(close);
    layout->addLayout(row);

    // Without a file there is nothing to advance to, and the label keeps the message TipFile left
    // as its tip.
    next_->setEnabled(tips_->isOpen());
    text_->setText(QString::fromStdString(tips_->tip()));
    connect(next_, &QPushButton::clicked, this, &CTipsDlg::Next);
    connect(close, &QPushButton::clicked, this, &CTipsDlg::accept);
}

// Defined here because the header only declares TipFile, and unique_ptr needs the full type to
// delete it.
CTipsDlg::~CTipsDlg() = default;

bool CTipsDlg::showAtStartup() const { return tips_->showAtStartup(); }
QString CTipsDlg::tipText() const { return text_->text(); }

void CTipsDlg::Next() {
    tips_->ReadNextTip();
    text_->setText(QString::fromStdString(tips_->tip()));
}

// Escape and the window's close button go through QDialog::reject instead, so a changed box is
// stored only on this path.
void CTipsDlg::accept() {
    tips_->SetShowAtStartup(startup_->isChecked());
    QDialog::accept();
}

}  // namespace qb
