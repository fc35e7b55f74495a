#include "shell/drop_window.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include "engine/drop_tooltip.h"
#include "engine/job_cells.h"
#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "engine/settings.h"
#include "engine/url_catch.h"
#include "resources/string_table.h"

namespace qb {
namespace {

constexpr int kSide = 42;

// Icons 172 and 173 blink while nothing happens; 174 and 175 follow a drop. A downward arrow
// into a tray, its colours telling the states apart.
QPixmap DropIcon(int id) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor arrow = id == 172 ? QColor(60, 160, 255) : id == 173 ? QColor(30, 100, 200)
                       : id == 174 ? QColor(80, 220, 80) : QColor(240, 200, 40);
    QPainterPath path;
    path.moveTo(12, 3);
    path.lineTo(20, 3);
    path.lineTo(20, 14);
    path.lineTo(27, 14);
    path.lineTo(16, 25);
    path.lineTo(5, 14);
    path.lineTo(12, 14);
    path.closeSubpath();
    p.fillPath(path, arrow);
    p.setPen(QPen(QColor(200, 200, 200), 2));
    p.drawLine(3, 29, 29, 29);
    return pm;
}

}  // namespace

CDropWnd::CDropWnd(JobListCore& core, ProfileStore& store, QMenu* trayMenu, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      core_(core), store_(store), trayMenu_(trayMenu), mainWindow_(mainWindow), timer_(new QTimer(this)) {
    setObjectName("CDropWnd");
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A tool window is never the active one; without this its tooltip waits for a click on it.
    setAttribute(Qt::WA_AlwaysShowToolTips, true);
    QScreen* primary = QGuiApplication::primaryScreen();
    QRect screen = primary ? primary->geometry() : QRect(0, 0, 1024, 768);
    // Without a saved place (or with one off the screen) the window starts in the bottom right
    // corner of the free area, clear of panels and of other windows' menus at the top left.
    const QRect free = primary ? primary->availableGeometry() : screen;
    const bool saved = store_.HasKey(kMainSection, main_key::DROPX) && store_.HasKey(kMainSection, main_key::DROPY);
    int x = static_cast<int32_t>(store_.Get(kMainSection, main_key::DROPX));
    int y = static_cast<int32_t>(store_.Get(kMainSection, main_key::DROPY));
    if (!saved || x < 0 || x > screen.width() - 20 || y < 0 || y > screen.height() - 20) {
        x = free.x() + free.width() - kSide;
        y = free.y() + free.height() - kSide;
    }
    setGeometry(x, y, kSide, kSide);
    setFixedSize(kSide, kSide);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(5, 0, 0));
    setPalette(pal);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    connect(timer_, &QTimer::timeout, this, &CDropWnd::Animate);
    timer_->start(500);
}

CDropWnd::~CDropWnd() {
    timer_->stop();
    SavePosition();
}

void CDropWnd::SavePosition() {
    store_.Put(kMainSection, main_key::DROPX, static_cast<uint32_t>(x()));
    store_.Put(kMainSection, main_key::DROPY, static_cast<uint32_t>(y()));
}

void CDropWnd::Animate() {
    icon_ = icon_ == 172 ? 173 : icon_ == 174 ? 175 : 172;
    update();
}

void CDropWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, DropIcon(icon_));
}

QString CDropWnd::TooltipText() const {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const JobStat& st : core_.Snapshot()) rows.emplace_back(st.localFile, FormatJobCell(st, ColProgress));
    return QString::fromStdString(DropTooltipText(rows, LoadString(IDS_DROP_AND_MORE)));
}

bool CDropWnd::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        // Asked for when shown, so it always lists the jobs as they are now.
        QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), TooltipText(), this);
        return true;
    }
    return QWidget::event(e);
}

void CDropWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragStart_ = e->globalPosition().toPoint();
    windowStart_ = pos();
}

void CDropWnd::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    move(windowStart_ + (e->globalPosition().toPoint() - dragStart_));
}

void CDropWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        dragging_ = false;
        return;
    }
    if (e->button() == Qt::RightButton && trayMenu_) trayMenu_->popup(e->globalPosition().toPoint());
}

void CDropWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) emit mainWindowRequested();
}

QString CDropWnd::DroppableText(const QMimeData* mime) {
    if (!mime) return {};
    QString text;
    // A browser drags a link as text/uri-list and as text/plain; a file manager gives file URLs,
    // which the prefix test then refuses.
    if (mime->hasUrls() && !mime->urls().isEmpty()) text = mime->urls().first().toString();
    else if (mime->hasText()) text = mime->text().trimmed();
    if (!HasCatchablePrefix(text.toStdString())) return {};
    return text;
}

void CDropWnd::dragEnterEvent(QDragEnterEvent* e) {
    if (!DroppableText(e->mimeData()).isEmpty()) e->acceptProposedAction();
    else e->ignore();
}

void CDropWnd::dragMoveEvent(QDragMoveEvent* e) {
    if (!DroppableText(e->mimeData()).isEmpty()) e->acceptProposedAction();
    else e->ignore();
}

void CDropWnd::dropEvent(QDropEvent* e) {
    const QString text = DroppableText(e->mimeData());
    if (text.isEmpty()) {
        e->ignore();
        return;
    }
    e->setDropAction(Qt::CopyAction);
    e->accept();
    icon_ = 174;
    update();
    emit urlDropped(text);
}

}  // namespace qb
