/*
 * Shows a fixed table of colours as swatches, in the open list through a delegate and in the
 * closed box through paintEvent. Both read the colour from the item's user data, which Fill stores
 * there. SetColour only records a value, so Fill must run after it for the selection to follow.
 */
#include "options/color_combo_box.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace qb {
namespace {

// Red, green, blue of the sixteen colours in list order.
const uint8_t kColours[CColorComboBox::kColourCount][3] = {
    {0, 0, 0},     {255, 255, 255}, {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},
    {128, 0, 128}, {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0}, {0, 0, 255},     {255, 0, 255}, {0, 255, 255},
};

class SwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return QSize(option.rect.width(), CColorComboBox::kItemHeight);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->fillRect(option.rect.adjusted(2, 2, -2, -2), ColourOf(index.data(Qt::UserRole).toUInt()));
        if (option.state & (QStyle::State_HasFocus | QStyle::State_Selected)) {
            p->save();
            p->setPen(QPen(option.palette.color(QPalette::Highlight), 1, Qt::DotLine));
            // With a pen one pixel wide drawRect reaches one pixel past its rectangle, hence the
            // -1. The swatch is inset by 2, so the frame stays clear of it.
            p->drawRect(option.rect.adjusted(0, 0, -1, -1));
            p->restore();
        }
    }
};

}  // namespace

// Red is the lowest byte: 0x00008080 gives red 128, green 128, blue 0. The top byte is ignored.
QColor ColourOf(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

uint32_t CColorComboBox::ColourAt(int index) {
    // The index is not checked here; callers keep it within 0 to kColourCount - 1.
    const uint8_t* c = kColours[index];
    return static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 | static_cast<uint32_t>(c[2]) << 16;
}

CColorComboBox::CColorComboBox(QWidget* parent) : QComboBox(parent) {
    setItemDelegate(new SwatchDelegate(this));
    setMinimumWidth(90);
    // Qt emits activated only for a choice by the user, so setCurrentIndex in Fill does not come
    // through here.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (i >= 0 && i < kColourCount) colour_ = ColourAt(i);
        update();
    });
}

void CColorComboBox::Fill() {
    clear();
    int selected = -1;
    for (int i = 0; i < kColourCount; ++i) {
        addItem(QString(), ColourAt(i));
        if (ColourAt(i) == colour_ && selected < 0) selected = i;
    }
    if (selected < 0) {
        // The stored colour changes too, so colour() agrees with the swatch shown.
        colour_ = ColourAt(0);
        selected = 0;
    }
    setCurrentIndex(selected);
}

void CColorComboBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0) p.fillRect(field.adjusted(2, 2, -2, -2), ColourOf(itemData(currentIndex()).toUInt()));
}

}  // namespace qb
