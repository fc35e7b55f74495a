#pragma once
#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QMenu;
class QTimer;
class QMimeData;

namespace qb {

class JobListCore;
class ProfileStore;

// CDropWnd: the small floating window, always on top, onto which links and URL texts are dropped.
// Its icon blinks between 172 and 173 and shows 174, then 175, after a drop; its tooltip lists the
// jobs and their progress; it is dragged with the left button, brings the main window back on a
// double click and offers the tray menu on a right click. DROPX and DROPY keep its place.
class CDropWnd : public QWidget {
    Q_OBJECT
public:
    CDropWnd(JobListCore& core, ProfileStore& store, QMenu* trayMenu, QWidget* mainWindow);
    ~CDropWnd() override;

    // The icon shown, one of 172..175.
    int iconId() const { return icon_; }
    // The animation's step (the 500 ms timer), public for the tests.
    void Animate();
    QString TooltipText() const;
    // The text a drag offers when it may be dropped (it begins with ftp or http), else empty.
    static QString DroppableText(const QMimeData* mime);

signals:
    void urlDropped(const QString& url);
    // A double click: the main window's "Main window" command.
    void mainWindowRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void SavePosition();

    JobListCore& core_;
    ProfileStore& store_;
    QMenu* trayMenu_;
    QWidget* mainWindow_;
    QTimer* timer_;
    bool dragging_ = false;
    QPoint dragStart_;
    QPoint windowStart_;
    int icon_ = 172;
};

}  // namespace qb
