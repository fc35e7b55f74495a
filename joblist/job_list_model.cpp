/*
 * Presents the core's jobs to Qt views as a table and turns row drags into moves in the core. Cell
 * contents are fetched from the core on request; the model itself stores only a row count and the
 * row a drag began on. The core reports changes through the observer methods, which wrap each
 * change of the count in the matching Qt begin and end calls. A drop changes nothing in the model
 * directly: it asks the core to move the job, and JobMoved is the callback that announces a move
 * to the views.
 */
#include "joblist/job_list_model.h"

#include "engine/job_cells.h"

#include <QMimeData>

#include <algorithm>

#include "gui/ui_common.h"
#include "joblist/row_tooltip.h"

namespace qb {
namespace {
// The drag data holds just a row number in decimal, and this type is what canDropMimeData looks
// for.
const char* const kRowMime = "application/x-quillaby-job-row";
}

JobListModel::JobListModel(JobListCore& core, QObject* parent)
    : QAbstractTableModel(parent), core_(core), rows_(core.JobCount()) {
    core_.SetObserver(this);
}

// The core keeps a pointer to this model, so it must be cleared before the model goes away. The
// core therefore has to outlive the model.
JobListModel::~JobListModel() { core_.SetObserver(nullptr); }

int JobListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int JobListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kJobColumnCount; }

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    // Both counts are checked because they can differ for a moment: the core may already have
    // changed while the model has not yet announced it.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= core_.JobCount()) return {};
    const JobStat& st = core_.StatAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(FormatJobCell(st, index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter | (ColumnInfo(index.column()).rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    case ProgressRole: {
        if (index.column() != ColProgress) return {};
        // The same figures the Progress text is made from: Download over Total.
        if (!st.sized || st.noLength || st.total <= 0) return {};
        // With 50 of 200 bytes this gives 0.25. The clamp keeps the share within 0 to 1 even if
        // more was downloaded than the total says.
        return std::clamp(static_cast<double>(st.downloaded) / static_cast<double>(st.total), 0.0, 1.0);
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
    // The empty area below the rows has an invalid index, and it must accept drops too so that a
    // job can be dragged to the end.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList JobListModel::mimeTypes() const { return {kRowMime}; }

QMimeData* JobListModel::mimeData(const QModelIndexList& indexes) const {
    if (indexes.isEmpty()) return nullptr;
    // The row under the pointer when the drag began is the one that moves.
    auto* mime = new QMimeData;
    // Without a recorded drag row, the first of the dragged indexes is used.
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
    // The row number comes out of the drag data as text, so it is checked against the current job
    // count before it is used.
    if (!ok || from < 0 || from >= core_.JobCount()) return false;
    // On a row: that row's place. Between rows: the row below. Past the last row: the end.
    int target = parent.isValid() ? parent.row() : (row < 0 ? core_.JobCount() - 1 : row);
    // Taking the job out shifts the rows below it up by one. Dragging row 1 to the gap before row
    // 4 therefore gives target 3, while dragging row 5 to that gap gives 4.
    if (!parent.isValid() && row > from) target = row - 1;
    core_.MoveJob(core_.StatAt(from).id, target);
    // The move is done here; the view must not remove the dragged row afterwards.
    return false;
}

QString JobListModel::RowTooltip(int row) const {
    if (row < 0 || row >= core_.JobCount()) return {};
    QStringList headers, cells;
    const JobCells texts = FormatJobCells(core_.StatAt(row));
    for (int c = 0; c < kJobColumnCount; ++c) {
        headers << Tr(ColumnInfo(c).headerId);
        cells << QString::fromStdString(texts[static_cast<size_t>(c)]);
    }
    return RowTooltipLines(headers, cells);
}

void JobListModel::JobInserted(int row, const JobId&) {
    // Qt requires the begin call before rowCount() changes and the end call after it, so the count
    // is adjusted between the two. The other observer methods keep the same order.
    beginInsertRows({}, row, row);
    ++rows_;
    endInsertRows();
}

void JobListModel::JobsInserted(int first, int last) {
    beginInsertRows({}, first, last);
    // Both ends are included: rows 3 to 5 add three.
    rows_ += last - first + 1;
    endInsertRows();
}

void JobListModel::JobRemoved(int row, const JobId&) {
    beginRemoveRows({}, row, row);
    --rows_;
    endRemoveRows();
}

void JobListModel::JobMoved(int from, int to) {
    // Qt wants the row before which the moved one lands, counted before the move. Moving 1 to 3
    // passes 4, and moving 3 to 1 passes 1. beginMoveRows returns false for a move that changes
    // nothing, and then endMoveRows must not be called.
    if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) endMoveRows();
}

// The rows of many jobs at once: one reset, not a signal (and a view's relayout) for each.
void JobListModel::JobsReordering() { beginResetModel(); }

void JobListModel::JobsReordered() {
    // The count is taken afresh before the reset ends, because views ask for it as soon as it
    // does.
    rows_ = core_.JobCount();
    endResetModel();
}

void JobListModel::JobChanged(int row, const JobId&) {
    // A row that has not been announced to the views yet must not be reported as changed.
    if (row >= rows_) return;
    emit dataChanged(index(row, 0), index(row, kJobColumnCount - 1), {Qt::DisplayRole});
}

}  // namespace qb
