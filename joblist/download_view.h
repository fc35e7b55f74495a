#pragma once
#include <QTableView>

#include "engine/job_list_core.h"

class QMenu;

namespace qb {

class JobListModel;
class ProfileStore;

// The job list: a report of one row per job with thirteen columns, grid lines, full-row and
// multiple selection, no sorting, the context menu, reordering by dragging a row onto another
// and the per-row tooltip. The selection is the view's: its commands act on the selected jobs by
// their ids.
class CDownloadView : public QTableView {
    Q_OBJECT
public:
    CDownloadView(JobListCore& core, ProfileStore& store, QWidget* parent = nullptr);

    // The columns with their headers and the widths stored as COL0..COL12 (default when 0 or less).
    void InitialUpdate();
    // A column's width before the user sets one: the table's width, or more when the header
    // text needs more.
    int DefaultColumnWidth(int column) const;
    // The current width of every column, for the close handler to store.
    std::vector<int> ColumnWidths() const;
    void SetContextMenu(QMenu* menu) { contextMenu_ = menu; }

    JobListCore& core() { return core_; }
    JobListModel* jobModel() const { return model_; }
    // The jobs of the selected rows, in the list's order: what Start, Stop, Delete and the job
    // commands act on (the engine keeps no selection).
    std::vector<JobId> SelectedJobs() const;
    // Start's and Stop's rules (Delete's is Start's): some job selected, and none of them
    // (Stop: all of them) queued or running.
    bool CanStart() const;
    bool CanStop() const;
    bool CanDelete() const { return CanStart(); }

    void OnStart();
    void OnStop();
    void OnDelete();
    void OnStartAll();
    void OnStopAll();

protected:
    bool viewportEvent(QEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    JobListCore& core_;
    ProfileStore& store_;
    JobListModel* model_;
    QMenu* contextMenu_ = nullptr;
};

}  // namespace qb
