/*
 * Keeps a link label's target and its over_ and visited_ flags, from which UpdateColour() derives
 * the text colour after each change, while a left click runs Open() through the replaceable
 * opener.
 */
#include "shell/link_static.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMouseEvent>
#include <QUrl>

#include "gui/ui_common.h"

namespace qb {

CLinkStatic::CLinkStatic(const QString& text, QWidget* parent) : QLabel(text, parent) {
    hover_ = palette().color(QPalette::Highlight);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    opener = [](const QString& t) { return QDesktopServices::openUrl(QUrl::fromUserInput(t)); };
    SetTarget(QString());
}

void CLinkStatic::SetTarget(const QString& target) {
    target_ = target.isEmpty() ? text() : target;
    setToolTip(target_);
    UpdateColour();
}

void CLinkStatic::UpdateColour() {
    QPalette p = palette();
    // The hover colour is tested first, so a visited link shows it too while the pointer is over
    // it.
    p.setColor(QPalette::WindowText, over_ ? hover_ : visited_ ? visitedColour_ : link_);
    setPalette(p);
}

bool CLinkStatic::Open() {
    // An empty opener counts as a failure, and a failed retry takes back the visited colour of an
    // earlier success.
    visited_ = opener && opener(target_);
    UpdateColour();
    if (!visited_) {
        QApplication::beep();
        QMessageBox::warning(this, Tr(IDS_APP_NAME), Tr(IDS_LINK_FAILED) + Tr(IDS_LINK_NO_APP));
    }
    return visited_;
}

void CLinkStatic::enterEvent(QEnterEvent* e) {
    over_ = true;
    UpdateColour();
    QLabel::enterEvent(e);
}

void CLinkStatic::leaveEvent(QEvent* e) {
    over_ = false;
    UpdateColour();
    QLabel::leaveEvent(e);
}

void CLinkStatic::mouseReleaseEvent(QMouseEvent* e) {
    // The position is tested at the release, so dragging off the label before letting go cancels
    // the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) Open();
    QLabel::mouseReleaseEvent(e);
}

}  // namespace qb
