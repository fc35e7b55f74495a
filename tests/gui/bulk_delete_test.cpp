// The desktop's Delete of thousands of jobs: the window's event loop keeps turning while the store
// deletes them, and the list, its view and the store end empty.
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTimer>

#include <set>

#include "engine/line_list.h"
#include "engine/profile_store.h"
#include "gui_fixture.h"

namespace qb::test {
namespace {

class BulkDeleteViewTest : public GuiTest {};

TEST_F(BulkDeleteViewTest, DeletingThousandsKeepsTheEventLoopTurningAndEndsEmpty) {
    constexpr int kJobs = 2000;
    Start(true);  // answers "Yes to all"
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < kJobs; ++i) items.emplace_back("http://127.0.0.1:9/many/" + std::to_string(i) + ".bin", "");
    ASSERT_TRUE(core->AddJobsFromUrls(items, false));
    JobListModel* model = frame->view()->jobModel();
    ASSERT_EQ(model->rowCount(), kJobs);
    frame->view()->selectAll();
    frame->UpdateCommandUi();
    ASSERT_TRUE(Enabled(ID_DELETE));

    // Only an event loop turning inside the command can make these fire.
    int fired = 0, withProgress = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++fired;
        if (frame->findChild<QProgressDialog*>()) ++withProgress;
    });
    timer.start();
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    frame->action(ID_DELETE)->trigger();
    timer.stop();

    EXPECT_EQ(prompt->asked, 1);
    EXPECT_GT(fired, 0);
    EXPECT_GT(withProgress, 0);
    // The view learnt of it once, not row by row.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(core->JobCount(), 0);
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, "x"), "");
    std::set<std::string> sections;
    for (const auto& [section, key] : store->AllKeys())
        if (section != kMainSection) sections.insert(section);
    EXPECT_TRUE(sections.empty()) << sections.size() << " sections left, " << *sections.begin();
}

}  // namespace
}  // namespace qb::test
