#pragma once
// A real profile store in a sandbox, a job list core on it and the main window over it.
#include <QAction>
#include <QApplication>

#include <functional>
#include <memory>

#include "engine/engine.h"
#include "engine/job_cells.h"
#include "engine/job_columns.h"
#include "engine/job_list_core.h"
#include "engine/job_record.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "fixture.h"
#include "gui/ui_common.h"
#include "joblist/download_view.h"
#include "joblist/job_list_model.h"
#include "shell/main_frame.h"

namespace qb::test {

class GuiTest : public FixtureTest {
protected:
    GuiTest() {
        downloads = sandbox.file("Downloads");
        MakeDirsForTest(downloads);
        store->WriteProfileString(kMainSection, main_key::PATH, downloads);
    }
    ~GuiTest() override {
        frame.reset();
        core.reset();
    }
    static void MakeDirsForTest(const std::string& p);
    // The core and the window with the rows of ALLFILE, as at start-up (without the timer).
    void Start(bool yes = true) {
        prompt = std::make_unique<FixedPrompt>(yes);
        core = engine::NewJobList(*store, *prompt, sound, false);
        frame = std::make_unique<CMainFrame>(*core, *store, *prompt);
        frame->view()->InitialUpdate();
        core->Initialize(false);
        frame->UpdateCommandUi();
    }
    // A stored job: its section and its line in ALLFILE.
    void StoreJob(const std::string& url, int64_t length, int64_t present, uint32_t costTime,
                  const std::string& comment = "") {
        std::string local = downloads + "/" + std::to_string(jobs_++) + ".bin";
        store->WriteProfileString(url, job_key::URLNAME, url);
        store->WriteProfileString(url, job_key::LOCALFILE, local);
        store->WriteProfileString(url, job_key::COMMENT, comment);
        store->WriteProfileInt64(url, job_key::LENGTH, length);
        store->WriteProfileInt(url, job_key::ISCONTINUE, 1);
        store->WriteProfileInt(url, job_key::COSTTIME, costTime);
        if (present >= 0) WriteFile(local, std::string(static_cast<size_t>(present), 'x'));
        std::string all = store->GetProfileString(kMainSection, main_key::ALLFILE, "");
        store->WriteProfileString(kMainSection, main_key::ALLFILE, all + url + "\n");
    }
    QString Cell(int row, int column) const {
        JobListModel* m = frame->view()->jobModel();
        return m->data(m->index(row, column), Qt::DisplayRole).toString();
    }
    bool Enabled(uint32_t id) const { return frame->action(id)->isEnabled(); }
    // The id of the job in a row, and a change of what the list shows of it.
    JobId IdAt(int row) const { return core->StatAt(row).id; }
    void Edit(int row, const std::function<void(JobStat&)>& edit) { core->EditShown(IdAt(row), edit); }

    std::string downloads;
    SilentSound sound;
    std::unique_ptr<FixedPrompt> prompt;
    std::unique_ptr<JobListCore> core;
    std::unique_ptr<CMainFrame> frame;

private:
    int jobs_ = 0;
};

}  // namespace qb::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
