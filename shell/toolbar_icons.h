#pragma once
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace qb {

// The pictures of the toolbar buttons, drawn by the program itself on a 20 by 20 grid: the
// pixmap at that size, the icon at whatever size and scale factor it is shown.
QPixmap CommandPixmap(uint32_t commandId);
QIcon CommandIcon(uint32_t commandId);
// The program's icon (window, tray, About), drawn at any size; resources/icons/quillaby.svg
// holds the same shapes for the desktop.
QIcon AppIcon();
void PaintAppIcon(QPainter& p, int size);
QImage AppIconImage(int size);
// The bulb of the tip dialog.
QPixmap TipBitmap();

}  // namespace qb
