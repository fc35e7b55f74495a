#include "joblist/download_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolTip>

#include <algorithm>
#include <vector>

#include "engine/job_columns.h"
#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "joblist/bulk_delete.h"
#include "joblist/job_list_model.h"
#include "joblist/progress_delegate.h"

namespace qb {

CDownloadView::CDownloadView(JobListCore& core, ProfileStore& store, QWidget* parent)
    : QTableView(parent), core_(core), store_(store), model_(new JobListModel(core, this)) {
    setObjectName("CDownloadView");
    setModel(model_);
    setItemDelegateForColumn(ColProgress, new ProgressDelegate(this));
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);
    setWordWrap(false);
    setAlternatingRowColors(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setVisible(false);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragDropOverwriteMode(true);
    setDefaultDropAction(Qt::MoveAction);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
        if (contextMenu_) contextMenu_->exec(QCursor::pos());
    });
}

int CDownloadView::DefaultColumnWidth(int column) const {
    // The header in the current font and language, with the style's margins, must show whole.
    return std::max(ColumnInfo(column).defaultWidth, horizontalHeader()->sectionSizeHint(column));
}

void CDownloadView::InitialUpdate() {
    for (int c = 0; c < kJobColumnCount; ++c) {
        int width = static_cast<int32_t>(store_.GetProfileInt(kMainSection, ProfileKey(ColumnInfo(c).widthKey), 0));
        if (width <= 0) width = DefaultColumnWidth(c);
        setColumnWidth(c, width);
    }
}

std::vector<int> CDownloadView::ColumnWidths() const {
    std::vector<int> widths;
    for (int c = 0; c < kJobColumnCount; ++c) widths.push_back(columnWidth(c));
    return widths;
}

std::vector<JobId> CDownloadView::SelectedJobs() const {
    // Asked of the selection's ranges, not of every row: a list of thousands of jobs is asked on
    // every tick and every command update.
    QItemSelectionModel* sel = selectionModel();
    const int n = core_.JobCount();
    std::vector<char> selected(static_cast<size_t>(n), 0);
    if (sel)
        for (const QItemSelectionRange& range : sel->selection())
            for (int r = std::max(0, range.top()); r <= range.bottom() && r < n; ++r)
                if (!selected[static_cast<size_t>(r)] && sel->isRowSelected(r, {})) selected[static_cast<size_t>(r)] = 1;
    std::vector<JobId> ids;
    for (int r = 0; r < n; ++r)
        if (selected[static_cast<size_t>(r)]) ids.push_back(core_.StatAt(r).id);
    return ids;
}

bool CDownloadView::CanStart() const {
    const auto ids = SelectedJobs();
    return !ids.empty() && std::none_of(ids.begin(), ids.end(), [this](const JobId& id) { return core_.HasJob(id); });
}

bool CDownloadView::CanStop() const {
    const auto ids = SelectedJobs();
    return !ids.empty() && std::all_of(ids.begin(), ids.end(), [this](const JobId& id) { return core_.HasJob(id); });
}

void CDownloadView::OnStart() {
    // In the list's order; a selection that takes in a queued or running job starts none after it.
    std::vector<JobId> ids;
    for (const JobId& id : SelectedJobs()) {
        if (core_.HasJob(id)) break;
        ids.push_back(id);
    }
    core_.QueueJobs(ids);
}

void CDownloadView::OnStop() {
    std::vector<JobId> ids;
    for (const JobId& id : SelectedJobs()) {
        if (!core_.HasJob(id)) break;
        ids.push_back(id);
    }
    core_.StopJobs(ids);
}

void CDownloadView::OnDelete() {
    // From the last selected to the first, each asked for until the answer is Yes to all; a
    // Cancel or a job that runs ends the choosing there. The jobs chosen go in one operation.
    std::vector<JobId> ids = SelectedJobs();
    std::vector<JobId> going;
    bool asking = true;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        // The question's own event loop may have let a finished job leave the list meanwhile.
        const auto st = core_.Stat(*id);
        if (!st) continue;
        if (asking) {
            const DeleteAnswer a = core_.prompt().ConfirmDelete(st->url);
            if (a == DeleteAnswer::Cancel) break;
            if (a == DeleteAnswer::YesToAll) asking = false;
        }
        if (core_.HasJob(*id)) break;
        going.push_back(*id);
    }
    DeleteJobsShowingProgress(core_, going, this);
}

void CDownloadView::OnStartAll() { core_.OnStartAll(); }
void CDownloadView::OnStopAll() { core_.OnStopAll(); }

void CDownloadView::startDrag(Qt::DropActions supportedActions) {
    model_->SetDragRow(currentIndex().row());
    QTableView::startDrag(supportedActions);
    model_->SetDragRow(-1);
}

bool CDownloadView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QModelIndex index = indexAt(help->pos());
        if (!index.isValid()) {
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        QFont mono("Monospace");
        mono.setStyleHint(QFont::TypeWriter);
        QToolTip::setFont(mono);
        QToolTip::showText(help->globalPos(), model_->RowTooltip(index.row()), viewport(), visualRect(index));
        return true;
    }
    return QTableView::viewportEvent(event);
}

}  // namespace qb
