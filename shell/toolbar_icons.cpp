/*
 * Draws the program's pictures with QPainter calls instead of loading image files. Toolbar
 * pictures go through Draw, which picks shapes by command id on a 20 by 20 grid; CommandPixmap
 * runs it at that size, while CommandIconEngine scales the painter first so the same coordinates
 * fit the size asked. The application icon passes from PaintAppIcon through AppIconImage to
 * AppIcon on a grid of the same size, and TipBitmap stands apart with its own fixed size.
 */
#include "shell/toolbar_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QPainterPath>

#include "gui/ui_common.h"

namespace qb {
namespace {

const QColor kBlue(30, 90, 200), kGreen(20, 150, 60), kRed(200, 40, 40), kDark(50, 50, 50),
    kYellow(240, 190, 30), kGrey(120, 120, 120);

// The down arrow into a tray: the picture of a download.
void Arrow(QPainter& p, QColor c, int x, int y, int w, int h) {
    // The shaft takes the middle 30 percent of the width and the upper half of the height; the
    // head spans the full width below. With x 3, y 2, w 12, h 14 the shaft runs from 7.2 to 10.8,
    // the head starts at y 9 and the point is at (9, 16).
    QPainterPath path;
    path.moveTo(x + w * 0.35, y);
    path.lineTo(x + w * 0.65, y);
    path.lineTo(x + w * 0.65, y + h * 0.5);
    path.lineTo(x + w, y + h * 0.5);
    path.lineTo(x + w * 0.5, y + h);
    path.lineTo(x, y + h * 0.5);
    path.lineTo(x + w * 0.35, y + h * 0.5);
    path.closeSubpath();
    p.fillPath(path, c);
}

// Leaves its pen and brush on the painter, so whatever is stroked after it must set its own;
// fillRect and fillPath with a colour do not use them.
void Page(QPainter& p) {
    p.setPen(QPen(kDark, 1));
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 11, 15);
}

// The odd lengths centre both bars on the pixel (cx, cy). At 15 they cover 11 to 19, the last
// pixel of the grid.
void Plus(QPainter& p, int cx, int cy) {
    p.fillRect(cx - 4, cy - 1, 9, 3, kGreen);
    p.fillRect(cx - 1, cy - 4, 3, 9, kGreen);
}

// x is the left edge and the point lies 9 units to its right, so two triangles at 2 and 9 overlap
// by 2 and end at 18.
void Play(QPainter& p, QColor c, int x) {
    QPolygon tri({QPoint(x, 4), QPoint(x + 9, 10), QPoint(x, 16)});
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(tri);
}

// Two of them at 1 and 11 fill pixels 1 to 9 and 11 to 19, leaving a gap of one.
void Square(QPainter& p, QColor c, int x) { p.fillRect(x, 5, 9, 10, c); }

void Clock(QPainter& p) {
    p.setPen(QPen(kDark, 1.5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2.5, 2.5, 15, 15));
    p.drawLine(QPointF(10, 10), QPointF(10, 5));
    p.drawLine(QPointF(10, 10), QPointF(14, 12));
}

void Phone(QPainter& p, QColor c) {
    p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. From
    // 200 through 340 degrees the curve passes the bottom, and the two blocks sit at its ends.
    p.drawArc(QRectF(3, 3, 14, 14), 200 * 16, 140 * 16);
    p.fillRect(2, 12, 5, 4, c);
    p.fillRect(13, 12, 5, 4, c);
}

// Works in grid units and leaves its last pen, brush and font on the painter; scaling, saving and
// restoring are up to the caller. Within a case the order matters, since later shapes cover
// earlier ones.
void Draw(QPainter& p, uint32_t id) {
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (id) {
    case ID_NEWJOB: Arrow(p, kBlue, 3, 2, 12, 14); Plus(p, 15, 15); break;
    // Each bar is 2 to the right of and 4 below the one before, at (3, 4), (5, 8) and (7, 12); the
    // last one is blue.
    case ID_BATCH: for (int i = 0; i < 3; ++i) p.fillRect(3 + i * 2, 4 + i * 4, 12, 3, i == 2 ? kBlue : kGrey); Plus(p, 15, 15); break;
    case ID_IMPORT: Page(p); p.fillRect(6, 5, 7, 1, kGrey); p.fillRect(6, 8, 7, 1, kGrey); p.fillRect(6, 11, 5, 1, kBlue); Arrow(p, kBlue, 10, 9, 9, 10); break;
    case ID_WIZARD: p.setPen(QPen(QColor(140, 80, 30), 2.5)); p.drawLine(3, 17, 13, 7);
        p.setPen(Qt::NoPen); p.setBrush(kYellow); p.drawEllipse(QPointF(15, 5), 3.5, 3.5); break;
    case ID_STARTALL: Play(p, kGreen, 2); Play(p, kGreen, 9); break;
    case ID_STOPALL: Square(p, kRed, 1); Square(p, kRed, 11); break;
    case ID_START: Play(p, kGreen, 5); break;
    case ID_STOP: Square(p, kRed, 5); break;
    case ID_DELETE: p.setPen(QPen(kRed, 3, Qt::SolidLine, Qt::RoundCap)); p.drawLine(5, 5, 15, 15); p.drawLine(15, 5, 5, 15); break;
    case ID_MODIFY: Page(p); p.setPen(QPen(kBlue, 2.5)); p.drawLine(8, 16, 17, 6); break;
    case ID_COPYURL: p.setPen(QPen(kDark, 1)); p.setBrush(Qt::white); p.drawRect(2, 2, 10, 12); p.drawRect(7, 6, 10, 12);
        p.fillRect(9, 9, 6, 1, kBlue); p.fillRect(9, 12, 6, 1, kBlue); break;
    case ID_ADDBOOKMARK: { QPolygon b({QPoint(5, 2), QPoint(15, 2), QPoint(15, 18), QPoint(10, 13), QPoint(5, 18)});
        p.setPen(Qt::NoPen); p.setBrush(kRed); p.drawPolygon(b); break; }
    case ID_EXPLORE: p.setPen(QPen(QColor(160, 120, 20), 1)); p.setBrush(kYellow); p.drawRect(2, 6, 16, 11); p.fillRect(2, 4, 7, 3, kYellow); break;
    case ID_RUNFILE: p.setPen(QPen(kDark, 1)); p.setBrush(Qt::white); p.drawRect(2, 3, 16, 14); p.fillRect(2, 3, 16, 3, kBlue); Play(p, kGreen, 8); break;
    case ID_DROPWINDOW: p.setPen(QPen(kDark, 1)); p.setBrush(QColor(220, 235, 255)); p.drawRect(2, 2, 15, 15); Arrow(p, kBlue, 5, 4, 9, 11); break;
    case ID_CATCHCLIP: p.setPen(QPen(QColor(140, 90, 40), 1)); p.setBrush(QColor(200, 150, 90)); p.drawRect(3, 3, 14, 15);
        p.setBrush(Qt::white); p.drawRect(5, 5, 10, 11); p.fillRect(7, 1, 6, 4, kGrey); break;
    case ID_CATCHIE: p.setPen(QPen(kBlue, 2)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRectF(3, 3, 14, 14));
        p.drawLine(3, 10, 17, 10); p.drawEllipse(QRectF(7, 3, 6, 14)); break;
    case ID_SCHEDULE: Clock(p); break;
    case ID_AUTOSHUTDOWN: p.setPen(QPen(kRed, 2.5, Qt::SolidLine, Qt::RoundCap)); p.setBrush(Qt::NoBrush);
        // Starting at 120 degrees and sweeping 300 ends at 60, which leaves a gap of 60 degrees at
        // the top for the upright line.
        p.drawArc(QRectF(3, 4, 14, 14), 120 * 16, 300 * 16); p.drawLine(10, 2, 10, 10); break;
    case ID_SELECTLANGUAGE: p.setPen(QPen(kDark, 1)); p.setBrush(QColor(255, 255, 220)); p.drawRoundedRect(2, 3, 16, 12, 3, 3);
        p.setFont(QFont("Sans", 7, QFont::Bold)); p.drawText(QRect(2, 3, 16, 12), Qt::AlignCenter, "Aa"); break;
    case ID_AUTODIAL: Phone(p, kGreen); p.setPen(QPen(kDark, 1)); p.drawText(QRect(6, 0, 10, 10), Qt::AlignCenter, "A"); break;
    case ID_AUTOHANGUP: Phone(p, kRed); p.setPen(QPen(kDark, 1)); p.drawText(QRect(6, 0, 10, 10), Qt::AlignCenter, "A"); break;
    case ID_DIAL: Phone(p, kGreen); break;
    case ID_HANGUP: Phone(p, kRed); break;
    case ID_OPTIONS: p.setPen(QPen(kGrey, 4)); p.setBrush(Qt::NoBrush); p.drawEllipse(QRectF(5, 5, 10, 10));
        // Each tooth is drawn at the top and turned about the centre by a multiple of 45 degrees;
        // save and restore keep the turns from adding up. The teeth reach from 9 to 5 units out,
        // and the ring from 7 to 3, so they join.
        for (int a = 0; a < 8; ++a) { p.save(); p.translate(10, 10); p.rotate(a * 45); p.fillRect(-1, -9, 3, 4, kGrey); p.restore(); } break;
    case ID_APP_ABOUT: p.setPen(Qt::NoPen); p.setBrush(kBlue); p.drawEllipse(QRectF(2, 2, 16, 16));
        p.setPen(Qt::white); p.setFont(QFont("Serif", 11, QFont::Bold)); p.drawText(QRect(2, 2, 16, 16), Qt::AlignCenter, "i"); break;
    // An id without a picture still gets a visible grey box instead of an empty button.
    default: p.setPen(QPen(kGrey, 1)); p.drawRect(3, 3, 13, 13); break;
    }
}

// Drawn again for each size asked, so the buttons stay sharp at any scale factor.
class CommandIconEngine : public QIconEngine {
public:
    explicit CommandIconEngine(uint32_t id) : id_(id) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        painter->save();
        // The translation comes before the scaling so that the offset stays in the painter's own
        // units. For a 40 by 40 rectangle at (10, 0) the scale is 2 and the grid corner (20, 20)
        // lands on (50, 40).
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 20.0, rect.height() / 20.0);
        Draw(*painter, id_);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, and the pictures leave much of the grid
        // uncovered.
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        QPixmap pm = QPixmap::fromImage(image);
        // paint ignores the mode, so the disabled look is made here by letting the style alter the
        // finished pixmap.
        if (mode == QIcon::Disabled) {
            QStyleOption opt;
            return QApplication::style()->generatedIconPixmap(mode, pm, &opt);
        }
        return pm;
    }
    // The id is the engine's whole state; QIcon owns the copy.
    QIconEngine* clone() const override { return new CommandIconEngine(id_); }

private:
    uint32_t id_;
};

}  // namespace

QPixmap CommandPixmap(uint32_t commandId) {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    Draw(p, commandId);
    return pm;
}

// QIcon takes ownership of the engine, so nothing here deletes it.
QIcon CommandIcon(uint32_t commandId) { return QIcon(new CommandIconEngine(commandId)); }

void PaintAppIcon(QPainter& p, int size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Pen widths scale too: the 0.3 outline is 3.84 pixels wide at size 256.
    p.scale(size / 20.0, size / 20.0);
    p.setPen(QPen(QColor(200, 200, 192), 0.3));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(QRectF(1, 1, 18, 18), 4, 4);
    // A quill's feather over the download arrow.
    QPainterPath feather;
    feather.moveTo(16, 2);
    feather.cubicTo(8, 3, 5, 9, 6, 15);
    feather.cubicTo(10, 12, 15, 8, 16, 2);
    p.fillPath(feather, QColor(30, 90, 200));
    p.setPen(QPen(QColor(50, 50, 50), 1.2));
    // Starts at (6, 15), where the two curves of the feather meet, and carries on as its stem.
    p.drawLine(QPointF(6, 15), QPointF(3.5, 18));
    p.fillRect(QRectF(9, 15.5, 8, 2), QColor(20, 150, 60));
    p.restore();
}

QImage AppIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintAppIcon(p, size);
    p.end();
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn afresh from the shapes, not resampled. QIcon scales its pixmaps down but
    // not up, so 256 is the largest it can give.
    for (int size : {16, 22, 32, 48, 64, 128, 256}) icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
    return icon;
}

// The white ground blends into the tip dialog's panel, and that dialog derives its heading
// position and text margins from this size.
QPixmap TipBitmap() {
    QPixmap pm(48, 56);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(160, 120, 0), 1.5));
    p.setBrush(QColor(255, 230, 80));
    p.drawEllipse(QRectF(10, 6, 28, 28));
    p.setBrush(QColor(170, 170, 170));
    // Begins at 33, one unit above the lower edge of the circle, so no gap shows between them.
    p.drawRect(QRectF(17, 33, 14, 10));
    p.setPen(QPen(QColor(90, 90, 90), 1));
    // Gives lines at 36, 39 and 42, inside the grey block that ends at 43.
    for (int y = 36; y < 43; y += 3) p.drawLine(17, y, 31, y);
    p.setPen(QPen(QColor(255, 200, 0), 2));
    p.drawLine(24, 1, 24, 4);
    p.drawLine(6, 10, 9, 12);
    p.drawLine(42, 10, 39, 12);
    return pm;
}

}  // namespace qb
