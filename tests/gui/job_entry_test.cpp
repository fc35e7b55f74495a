// The batch, Add URLs and bookmark commands of the desktop program, offscreen.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTreeWidget>

#include "gui/ui_common.h"
#include "gui_fixture.h"
#include "joblist/add_urls_dlg.h"
#include "joblist/batch_jobs_dlg.h"
#include "joblist/bookmark_dlgs.h"
#include "joblist/job_commands.h"
#include "platform/instance_channel.h"

namespace qb::test {
namespace {

class JobEntryTest : public GuiTest {
protected:
    // Runs before the test body and so before Start(). Jobs are then only added, not started, and
    // the host "h" needs no server.
    void SetUp() override { store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1); }
    std::vector<std::string> Urls() {
        std::vector<std::string> out;
        for (int r = 0; r < core->JobCount(); ++r) out.push_back(FormatJobCell(core->StatAt(r), ColUrl));
        return out;
    }
};

TEST_F(JobEntryTest, BatchDialogAddsTheSeriesOrStaysOpen) {
    Start();
    JobCommands* jc = frame->jobCommands();
    int runs = 0;
    // One hook serves both triggers, and runs picks the input. In the second, 8 to 11 with two
    // digits replaces the star by 08, 09, 10 and 11.
    jc->runDialog = [&](QDialog& d) {
        auto& b = dynamic_cast<CBatchJobsDlg&>(d);
        b.patternBox()->setText("http://h/img*.jpg");
        b.fromBox()->setText(runs == 0 ? "6" : "8");
        b.toBox()->setText(runs == 0 ? "5" : "11");
        b.digitsBox()->setText(runs == 0 ? "11" : "2");
        ++runs;
        d.accept();
        return d.result();
    };
    frame->action(ID_BATCH)->trigger();  // digits 11: the range message, nothing added
    EXPECT_TRUE(Urls().empty());
    frame->action(ID_BATCH)->trigger();
    EXPECT_EQ(Urls(), (std::vector<std::string>{"http://h/img08.jpg", "http://h/img09.jpg", "http://h/img10.jpg",
                                                "http://h/img11.jpg"}));
}

TEST_F(JobEntryTest, AHandedOverPageOpensAddUrlsWithItsRows) {
    Start();
    std::vector<std::vector<std::string>> shown;
    frame->jobCommands()->runDialog = [&](QDialog& d) {
        auto& a = dynamic_cast<CAddUrlsDlg&>(d);
        // Flattens what the dialog shows into strings: the source page first, then "url|comment"
        // for each row.
        std::vector<std::string> rows = {a.sourceBox()->text().toStdString()};
        for (int i = 0; i < a.list()->topLevelItemCount(); ++i)
            rows.push_back(a.list()->topLevelItem(i)->text(0).toStdString() + "|" + a.list()->topLevelItem(i)->text(1).toStdString());
        shown.push_back(rows);
        // Only the second row is checked, so u2.zip alone may become a job although both links are
        // listed.
        a.list()->topLevelItem(1)->setCheckState(0, Qt::Checked);
        d.accept();
        return d.result();
    };
    // The strings arrive one per message: the page first, then each URL followed by its comment.
    for (const char* s : {"http://h/page.html", "http://h/u1.zip", "c1"})
        frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, 0, {s}});
    // A link's frame may carry its session after the URL.
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, 0, {"http://h/u2.zip", "cookie", "k=v", "referer", "http://h/page.html"}});
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, 0, {"c2"}});
    // The -1 with no strings ends the hand-over. The wait below pumps events, so a dialog that
    // opens from the event loop is caught as well.
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, -1, {}});
    EXPECT_TRUE(frame->pendingUrlList().isEmpty());  // the next hand-over collects anew
    ASSERT_TRUE(waitFor([&] { QApplication::processEvents(); return !shown.empty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(shown[0], (std::vector<std::string>{"http://h/page.html", "http://h/u1.zip|c1", "http://h/u2.zip|c2"}));
    EXPECT_EQ(Urls(), std::vector<std::string>{"http://h/u2.zip"});
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColComment), "c2");
    // The session stayed with its own link: it became neither a row nor a comment, and it reached
    // the store with the job.
    EXPECT_EQ(store->GetProfileString("http://h/u2.zip", job_key::COOKIE, ""), "k=v");
    EXPECT_EQ(store->GetProfileString("http://h/u2.zip", job_key::REFERER, ""), "http://h/page.html");
}

TEST_F(JobEntryTest, BookmarksRebuildTheMenuAndSurviveARestart) {
    StoreJob("http://h/a.zip", 0, -1, 0);
    Start();
    // Accepts the bookmark dialog untouched, so the name stays at its default, the job's URL. That
    // is why GOOD and GOODURL hold the same line below.
    frame->jobCommands()->runDialog = [](QDialog& d) { d.accept(); return d.result(); };
    frame->view()->selectRow(0);
    frame->UpdateCommandUi();
    ASSERT_TRUE(frame->action(ID_ADDBOOKMARK)->isEnabled());
    frame->action(ID_ADDBOOKMARK)->trigger();
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::GOOD, ""), "http://h/a.zip\n");
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::GOODURL, ""), "http://h/a.zip\n");
    // The window goes first because it refers to the core. With both gone the store can be edited,
    // and the next Start() reads it as a new run would.
    frame.reset();
    core.reset();
    store->WriteProfileString(kMainSection, main_key::GOOD, "http://h/a.zip\nsecond\n");
    store->WriteProfileString(kMainSection, main_key::GOODURL, "http://h/a.zip\nhttp://h/b.zip\n");
    Start();
    QMenu* bookmarks = frame->menuBar()->actions()[2]->menu();
    ASSERT_TRUE(bookmarks);
    QAction* second = nullptr;
    // A bookmark's action carries the first bookmark id plus its place in the list, so the second
    // one has + 1.
    for (QAction* a : bookmarks->actions())
        if (a->data().toUInt() == kFirstBookmarkId + 1) second = a;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), "second");
    second->trigger();
    // The a.zip row is back from the stored list, and the bookmark's URL is added after it.
    EXPECT_EQ(Urls(), (std::vector<std::string>{"http://h/a.zip", "http://h/b.zip"}));
}

}  // namespace
}  // namespace qb::test
