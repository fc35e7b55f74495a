#include "joblist/job_list_model.h"

#include <QMimeData>

#include <algorithm>

#include "gui/ui_common.h"
#include "joblist/row_tooltip.h"

namespace qb {
namespace {
const char* const kRowMime = "application/x-quillaby-job-row";
}

JobListModel::JobListModel(JobListCore& core, QObject* parent)
    : QAbstractTableModel(parent), core_(core), rows_(core.RowCount()) {
    core_.SetObserver(this);
}

JobListModel::~JobListModel() { core_.SetObserver(nullptr); }

int JobListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int JobListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobColumnCount; }

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.row() >= core_.RowCount()) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(core_.row(index.row()).cells[static_cast<size_t>(index.column())]);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (ColumnInfo(index.column()).rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    case ProgressRole: {
        if (index.column() != ColProgress) return {};
        // The same figures the Progress text is made from: Download over Total.
        const auto& cells = core_.row(index.row()).cells;
        bool okTotal = false, okHave = false;
        const qlonglong total = QString::fromStdString(cells[ColTotal]).toLongLong(&okTotal);
        const qlonglong have = QString::fromStdString(cells[ColDownload]).toLongLong(&okHave);
        if (!okTotal || !okHave || total <= 0) return {};
        return std::clamp(static_cast<double>(have) / static_cast<double>(total), 0.0, 1.0);
    }
    default:
        return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kJobColumnCount) return {};
    if (role == Qt::DisplayRole) return Tr(ColumnInfo(section).headerId);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (ColumnInfo(section).rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

Qt::ItemFlags JobListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList JobListModel::mimeTypes() const { return {kRowMime}; }

QMimeData* JobListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    // The row under the pointer when the drag began is the one that moves.
    auto* mime = new QMimeData;
    int row = dragRow_ >= 0 ? dragRow_ : indexes.first().row();
    mime->setData(kRowMime, QByteArray::number(row));
    return mime;
}

bool JobListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const {
    return data && data->hasFormat(kRowMime);
}

bool JobListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, 0, parent)) return false;
    bool ok = false;
    int from = data->data(kRowMime).toInt(&ok);
    if (!ok || from < 0 || from >= core_.RowCount()) return false;
    // On a row: that row's place. Between rows: the row below. Past the last row: the end.
    int target = parent.isValid() ? parent.row() : (row < 0 ? core_.RowCount() - 1 : row);
    if (!parent.isValid() && row > from) target = row - 1;
    core_.MoveJobRow(from, target);
    // The move is done here; the view must not remove the dragged row afterwards.
    return false;
}

QString JobListModel::RowTooltip(int row) const {
    if (row < 0 || row >= core_.RowCount()) return {};
    QStringList headers, cells;
    for (int c = 0; c < kJobColumnCount; ++c) {
        headers << Tr(ColumnInfo(c).headerId);
        cells << QString::fromStdString(core_.row(row).cells[static_cast<size_t>(c)]);
    }
    return RowTooltipLines(headers, cells);
}

void JobListModel::RowInserted(int row) {
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void JobListModel::RowsInserted(int first, int last) {
    beginInsertRows({}, first, last);
    rows_ += last - first + 1;
    endInsertRows();
}

void JobListModel::RowRemoved(int row) {
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
}

void JobListModel::RowMoved(int from, int to) {
    if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) endMoveRows();
}

void JobListModel::CellChanged(int row, int column) {
    if (row >= rows_) return;
    QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

}  // namespace qb
