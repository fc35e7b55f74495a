#include "joblist/bulk_delete.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

#include "gui/ui_common.h"
#include "resources/string_table.h"

namespace qb {

namespace {
// Fewer jobs than this are stored before the event loop would get a turn.
constexpr size_t kInPlace = 100;
}  // namespace

void DeleteJobsShowingProgress(JobListCore& core, const std::vector<JobId>& ids, QWidget* parent) {
    if (ids.empty()) return;
    JobListCore::Deletion deletion = core.PrepareDeletion(ids);
    const size_t total = deletion.sections.size();
    if (total < kInPlace) {
        if (!deletion.ids.empty()) core.StoreDeletion(deletion);
        else deletion.stored = true;
        core.FinishDeletion(deletion);
        return;
    }
    QProgressDialog progress(Tr(IDS_DELETING_JOBS).arg(static_cast<qulonglong>(total)), QString(), 0, static_cast<int>(total), parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setCancelButton(nullptr);  // one transaction: it ends whole or not at all
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    std::atomic<size_t> done{0};
    std::atomic<bool> over{false};
    // The store's step touches nothing but the store; the list's step waits for it on this thread.
    std::thread worker([&] {
        try {
            core.StoreDeletion(deletion, [&](size_t n, size_t) { done.store(n); });
        } catch (...) {
            deletion.stored = false;
        }
        over.store(true);
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        progress.setValue(static_cast<int>(done.load()));
        if (over.load()) loop.quit();
    });
    poll.start();
    loop.exec();
    worker.join();
    progress.setValue(static_cast<int>(total));
    core.FinishDeletion(deletion);
}

}  // namespace qb
