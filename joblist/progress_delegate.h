#pragma once
#include <QStyledItemDelegate>

namespace qb {

// Paints the Progress column as a bar of the downloaded share behind the cell's own text. The
// share comes from the model's ProgressRole; a cell without one (length unknown) has no bar.
class ProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace qb
