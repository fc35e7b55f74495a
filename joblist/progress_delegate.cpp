/*
 * Draws a progress cell in layers: the style paints the empty item with its selection, a
 * translucent bar goes over that, and the cell's text comes last. A cell whose model gives no
 * share is left to the base class.
 */
#include "joblist/progress_delegate.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "joblist/job_list_model.h"

namespace qb {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant share = index.data(JobListModel::ProgressRole);
    if (!share.isValid()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Emptied so that the style does not draw the text under the bar; the copy taken above is
    // drawn at the end.
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // Background and selection first, so that the bar stays visible on a selected row.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QRect frame = opt.rect.adjusted(2, 2, -3, -3);
    const double f = std::clamp(share.toDouble(), 0.0, 1.0);
    QColor fill = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Highlight);
    fill.setAlphaF(0.35f);
    QColor edge = fill;
    edge.setAlphaF(0.7f);
    painter->save();
    painter->setPen(edge);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    // The outline drawn by drawRect reaches one pixel past the frame, which leaves width - 1
    // pixels inside. A frame 101 wide at a share of 0.5 fills int(50.5) = 50 of 100.
    const int filled = static_cast<int>(f * (frame.width() - 1) + 0.5);
    if (filled > 0) painter->fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), fill);
    painter->restore();

    // The text exactly as the cell holds it, over the bar.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QString shown = opt.fontMetrics.elidedText(text, opt.textElideMode, textRect.width());
    painter->drawText(textRect, static_cast<int>(opt.displayAlignment), shown);
    painter->restore();
}

}  // namespace qb
