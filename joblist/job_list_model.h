#pragma once
#include <QAbstractTableModel>

#include "engine/job_list_core.h"

namespace qb {

// The thirteen columns of the job list as a Qt model over the job list core: each row is a job's
// JobStat, formatted by FormatJobCells. The core tells it of every job inserted, removed, moved or
// changed; the model keeps its own row count so that Qt sees each change
// announced before it counts the rows again. Rows can be dragged onto another row to reorder.
class JobListModel : public QAbstractTableModel, private JobListObserver {
    Q_OBJECT
public:
    // The Progress cell's downloaded share, 0 to 1, as a double; none while the length is unknown.
    static constexpr int ProgressRole = Qt::UserRole + 1;

    explicit JobListModel(JobListCore& core, QObject* parent = nullptr);
    ~JobListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    JobListCore& core() { return core_; }
    // The row a drag began on (the one under the pointer), which the drop moves.
    void SetDragRow(int row) { dragRow_ = row; }
    // The row tooltip: each column's header, dots and cell text.
    QString RowTooltip(int row) const;

private:
    void JobInserted(int row, const JobId& id) override;
    void JobsInserted(int first, int last) override;
    void JobRemoved(int row, const JobId& id) override;
    void JobMoved(int from, int to) override;
    void JobChanged(int row, const JobId& id) override;
    void JobsReordering() override;
    void JobsReordered() override;

    JobListCore& core_;
    int rows_ = 0;
    int dragRow_ = -1;
};

}  // namespace qb
