#pragma once
#include <QIcon>
#include <QPixmap>

namespace qb {

// The 20 by 20 pixel pictures of the toolbar buttons, drawn by the program itself.
QPixmap CommandPixmap(uint32_t commandId);
QIcon CommandIcon(uint32_t commandId);
// The program's icon (window, tray, About).
QIcon AppIcon();
// The bulb of the tip dialog.
QPixmap TipBitmap();

}  // namespace qb
