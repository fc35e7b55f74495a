// The desktop program end to end: jobs typed into the Add new job dialog, run by the window's own
// tick and the engine's wake-up hook against a real nginx, driven by the window's commands, and
// seen again by a new window on the same profile.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <random>

#include "gui_fixture.h"
#include "joblist/confirm_delete_dlg.h"
#include "joblist/import_url_dlg.h"
#include "options/add_job_dlg.h"
#include "platform/instance_channel.h"
#include "servers/servers.h"
#include "shell/qt_prompt.h"

namespace qb::test {
namespace {

// Runs `act` on the next modal dialog of type T once its exec() has begun: the test's own call
// that opens the dialog does not return until the dialog is answered.
template <typename T>
void WhenShown(std::function<void(T*)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(dlg);
    });
    poll->start();
}

// The window over the real message boxes and dialogs, with the one-second tick running.
class DownloadTest : public GuiTest {
protected:
    ~DownloadTest() override {
        // The core asks through qtPrompt, which goes before the fixture's members.
        frame.reset();
        core.reset();
    }
    void SetUp() override {
        QGuiApplication::clipboard()->setText("");
        ::mkdir(sandbox.file("www").c_str(), 0755);
    }
    void Open() {
        core = engine::NewJobList(*store, qtPrompt, sound, false);
        frame = std::make_unique<CMainFrame>(*core, *store, qtPrompt);
        frame->view()->InitialUpdate();
        core->Initialize(true);
        frame->UpdateCommandUi();
        frame->show();
        frame->StartTimer();
    }
    // The event loop runs (timer, wake-up hook, posted events) until `done` or the timeout.
    bool Pump(const std::function<bool()>& done, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        return QTest::qWaitFor(done, static_cast<int>(std::chrono::milliseconds(timeout).count()));
    }
    // New job as the user gives it: the command, the URL typed, the connections, OK.
    void NewJob(const std::string& url, int connections) {
        bool typed = false;
        WhenShown<CAddJobDlg>([&](CAddJobDlg* dlg) {
            QTest::keyClicks(dlg->urlBox(), QString::fromStdString(url));
            dlg->threadsBox()->clear();
            QTest::keyClicks(dlg->threadsBox(), QString::number(connections));
            typed = true;
            dlg->findChild<QPushButton*>("1")->click();
        });
        ASSERT_TRUE(frame->action(ID_NEWJOB)->isEnabled());
        frame->action(ID_NEWJOB)->trigger();
        ASSERT_TRUE(typed);
    }
    // A command of the job bar on one selected row, as a click does it: only when enabled.
    void Command(uint32_t id, int row) {
        frame->view()->selectRow(row);
        ASSERT_TRUE(frame->action(id)->isEnabled()) << id;
        frame->action(id)->trigger();
    }
    int64_t Downloaded(int row) const { return Cell(row, ColDownload).toLongLong(); }
    QStringList Row(int row) const {
        QStringList cells;
        for (int c : {ColUrl, ColStatus, ColResume, ColTotal, ColDownload, ColLocalFile}) cells << Cell(row, c);
        return cells;
    }

    QtPrompt qtPrompt{[this]() -> QWidget* { return frame.get(); }};
};

TEST_F(DownloadTest, NewJobRunsToFinishAndTheListSurvivesARestart) {
    const std::string whole = RandomBytes(3 * 1024 * 1024 + 517, 5);
    const std::string slow = RandomBytes(4 * 1024 * 1024, 6);
    WriteFile(sandbox.file("www/whole.bin"), whole);
    WriteFile(sandbox.file("www/slow.bin"), slow);
    // limit_rate holds for each connection: 4 x 256 KiB/s takes a few ticks for 3 MiB.
    auto nginx = NginxServer::Start(sandbox, NginxOptions{.rateLimitBytesPerSec = 256 * 1024});
    QB_REQUIRE_SERVER(nginx);
    Open();

    // 1. Typed into the dialog, run by the tick until it is finished, counting up on the way.
    NewJob(nginx->url("/slow/whole.bin"), 4);
    ASSERT_EQ(core->JobCount(), 1);
    EXPECT_EQ(Cell(0, ColStatus), "Waiting");
    bool countedUp = false;
    ASSERT_TRUE(Pump([&] {
        const int64_t n = Downloaded(0);
        if (n > 0 && n < static_cast<int64_t>(whole.size())) countedUp = true;
        return Cell(0, ColStatus) == "Finish";
    })) << Cell(0, ColStatus).toStdString();
    EXPECT_TRUE(countedUp);
    EXPECT_EQ(Cell(0, ColTotal), QString::number(whole.size()));
    EXPECT_EQ(Downloaded(0), static_cast<int64_t>(whole.size()));
    EXPECT_EQ(Cell(0, ColLocalFile).toStdString(), downloads + "/whole.bin");
    EXPECT_TRUE(ReadFile(downloads + "/whole.bin") == whole) << "size " << FileSize(downloads + "/whole.bin");

    // 2. Stop and Start on a slow download: the second run goes on from where the first stopped.
    NewJob(nginx->url("/slow/slow.bin"), 2);
    ASSERT_EQ(core->JobCount(), 2);
    ASSERT_TRUE(Pump([&] { return Downloaded(1) > 0; }));
    Command(ID_STOP, 1);
    ASSERT_TRUE(Pump([&] { return Cell(1, ColStatus) == "Stopped" && !core->HasJob(IdAt(1)); }));
    EXPECT_TRUE(frame->action(ID_START)->isEnabled());
    EXPECT_FALSE(frame->action(ID_STOP)->isEnabled());
    const int64_t firstRun = Downloaded(1);
    EXPECT_LT(firstRun, static_cast<int64_t>(slow.size()));
    Command(ID_START, 1);
    EXPECT_EQ(Cell(1, ColStatus), "Waiting");
    ASSERT_TRUE(Pump([&] { return Downloaded(1) > firstRun + 256 * 1024; }));
    Command(ID_STOP, 1);
    ASSERT_TRUE(Pump([&] { return Cell(1, ColStatus) == "Stopped" && !core->HasJob(IdAt(1)); }));
    const QStringList stopped = Row(1);

    // 3. Delete with the confirmation: Cancel keeps the row, Yes removes it (and its record).
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    NewJob(nginx->url("/files/gone.bin"), 1);
    ASSERT_EQ(core->JobCount(), 3);
    EXPECT_EQ(Cell(2, ColStatus), "Ready");
    const std::string goneName = Cell(2, ColUrl).toStdString();
    QString asked;
    WhenShown<CConfirmDeleteDlg>([&](CConfirmDeleteDlg* dlg) {
        asked = dlg->findChild<QLineEdit*>("1000")->text();
        dlg->findChild<QPushButton*>("IDCANCEL")->click();
    });
    Command(ID_DELETE, 2);
    EXPECT_EQ(asked.toStdString(), goneName);
    ASSERT_EQ(core->JobCount(), 3);
    WhenShown<CConfirmDeleteDlg>([](CConfirmDeleteDlg* dlg) { dlg->findChild<QPushButton*>("IDOK")->click(); });
    Command(ID_DELETE, 2);
    ASSERT_EQ(core->JobCount(), 2);
    EXPECT_EQ(frame->view()->jobModel()->rowCount(), 2);
    EXPECT_FALSE(store->HasKey(goneName, job_key::URLNAME));

    // 4. The slow row dragged onto the finished one goes first.
    JobListModel* m = frame->view()->jobModel();
    frame->view()->selectRow(1);
    m->SetDragRow(1);
    std::unique_ptr<QMimeData> mime(m->mimeData({m->index(1, 0)}));
    // The model moves the row itself and answers false, so that the view removes nothing.
    m->dropMimeData(mime.get(), Qt::MoveAction, -1, -1, m->index(0, 0));
    m->SetDragRow(-1);
    EXPECT_EQ(Row(0), stopped);
    const QStringList finished = Row(1);
    EXPECT_EQ(finished[1], "Finish");

    // 5. Exit (the question answered Yes), then a new window on the same profile.
    WhenShown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        box->button(QMessageBox::Yes)->click();
    });
    ASSERT_TRUE(frame->action(ID_APP_EXIT)->isEnabled());
    frame->action(ID_APP_EXIT)->trigger();
    ASSERT_FALSE(frame->isVisible());
    frame.reset();
    core.reset();
    ReopenStore();
    Open();
    ASSERT_EQ(core->JobCount(), 2);
    // A loaded row says Ready or Finished where the run said Stopped or Finish.
    QStringList wantStopped = stopped, wantFinished = finished;
    wantStopped[1] = "Ready";
    wantFinished[1] = "Finished";
    EXPECT_EQ(Row(0), wantStopped);
    EXPECT_EQ(Row(1), wantFinished);
    EXPECT_TRUE(ReadFile(downloads + "/whole.bin") == whole);
    // The stopped job still resumes and completes to an identical file.
    Command(ID_START, 0);
    ASSERT_TRUE(Pump([&] { return Cell(0, ColStatus) == "Finish"; }, std::chrono::seconds(120)));
    EXPECT_TRUE(ReadFile(downloads + "/slow.bin") == slow) << "size " << FileSize(downloads + "/slow.bin");
}

// A finished HTML page offers its links in the import dialog, prefilled with the page's address
// and its local file; the picked links become jobs that run to the end. With HTML off, nothing.
TEST_F(DownloadTest, AFinishedHtmlPageOffersItsLinks) {
    const std::string page = "<a href=\"a.bin\">a</a> <A HREF=\"/files/b.bin\">b</A> <img src=\"pic.gif\">";
    WriteFile(sandbox.file("www/off.html"), page);
    WriteFile(sandbox.file("www/Page.HTML"), page);
    const std::string a = RandomBytes(200 * 1024 + 3, 11), pic = RandomBytes(5000, 12);
    WriteFile(sandbox.file("www/a.bin"), a);
    WriteFile(sandbox.file("www/b.bin"), "b");
    WriteFile(sandbox.file("www/pic.gif"), pic);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    Open();

    // Any links dialog that comes up is counted and answered, so that no wait can hang on it.
    int shown = 0;
    QStringList pageUrl, htmlFile, links, images;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CImportUrlDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return;
        ++shown;
        pageUrl << dlg->pageBox()->text();
        htmlFile << dlg->fileBox()->text();
        for (int i = 0; i < dlg->linkList()->count(); ++i) links << dlg->linkList()->item(i)->text();
        for (int i = 0; i < dlg->imageList()->count(); ++i) images << dlg->imageList()->item(i)->text();
        if (dlg->linkList()->count() < 2 || dlg->imageList()->count() < 1) return dlg->reject();
        dlg->linkList()->item(0)->setSelected(true);
        dlg->imageList()->item(0)->setSelected(true);
        dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    watch.start();

    ASSERT_EQ(core->settings().HTML, 0u);
    NewJob(nginx->url("/files/off.html"), 1);
    ASSERT_TRUE(Pump([&] { return Cell(0, ColStatus) == "Finish"; }));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(core->JobCount(), 1);

    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.HTML = 1; });
    const std::string url = nginx->url("/files/Page.HTML");
    NewJob(url, 1);
    ASSERT_TRUE(Pump([&] { return shown > 0; }));
    EXPECT_EQ(shown, 1);
    const QString base = QString::fromStdString(nginx->url("/files/"));
    const QString root = base.chopped(QString("/files/").size());
    EXPECT_EQ(pageUrl, QStringList{QString::fromStdString(url)});
    EXPECT_EQ(htmlFile, QStringList{QString::fromStdString(downloads + "/Page.HTML")});
    EXPECT_EQ(links, (QStringList{base + "a.bin", root + "/files/b.bin"}));
    EXPECT_EQ(images, QStringList{base + "pic.gif"});

    // Links first, then images, each in list order; the unpicked b.bin is not a job.
    ASSERT_EQ(core->JobCount(), 4);
    EXPECT_EQ(Cell(2, ColUrl), base + "a.bin");
    EXPECT_EQ(Cell(3, ColUrl), base + "pic.gif");
    ASSERT_TRUE(Pump([&] { return Cell(2, ColStatus) == "Finish" && Cell(3, ColStatus) == "Finish"; }))
        << Cell(2, ColStatus).toStdString() << " " << Cell(3, ColStatus).toStdString();
    EXPECT_TRUE(ReadFile(downloads + "/a.bin") == a);
    EXPECT_TRUE(ReadFile(downloads + "/pic.gif") == pic);
    EXPECT_EQ(shown, 1) << "the linked files are no pages";
}

// Each box carries the icon its kind asks for; a question always the question mark.
// A browser's click opens the Add new job dialog with the browser's agent in the HTTP Agent box;
// what the user types there is what the server gets, not the browser's agent behind it.
TEST_F(DownloadTest, TheAgentTypedIntoTheDialogIsTheOneSentForABrowsersLink) {
    WriteFile(sandbox.file("www/agent.bin"), RandomBytes(64 * 1024, 7));
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    store->WriteProfileInt(kMainSection, main_key::DISPLAYNEW, 1);
    Open();
    QString shown;
    bool answered = false;
    WhenShown<CAddJobDlg>([&](CAddJobDlg* dlg) {
        auto* agent = dlg->findChild<QComboBox*>("1026");
        shown = agent->currentText();
        agent->setCurrentText("Typed/2.0");
        answered = true;
        dlg->findChild<QPushButton*>("1")->click();
    });
    const std::string url = nginx->url("/files/agent.bin");
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {url, "", "user-agent", "Browser/9.1"}});
    ASSERT_TRUE(Pump([&] { return answered && core->JobCount() == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(shown, "Browser/9.1");
    ASSERT_TRUE(Pump([&] { return Cell(0, ColStatus) == "Finish"; })) << Cell(0, ColStatus).toStdString();
    const std::string log = nginx->accessLog();
    EXPECT_NE(log.find("agent=\"Typed/2.0\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Browser/9.1"), std::string::npos) << log;
}

TEST(MessageBoxTest, IconFollowsTheKind) {
    QtPrompt prompt;
    const std::pair<PromptKind, QMessageBox::Icon> cases[] = {
        {PromptKind::Information, QMessageBox::Information},
        {PromptKind::Warning, QMessageBox::Warning},
        {PromptKind::Error, QMessageBox::Critical},
    };
    for (const auto& [kind, icon] : cases) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        WhenShown<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        prompt.ShowMessage("text", "caption", kind);
        EXPECT_EQ(shown, icon) << static_cast<int>(kind);
    }
    QMessageBox::Icon asked = QMessageBox::NoIcon;
    WhenShown<QMessageBox>([&asked](QMessageBox* box) {
        asked = box->icon();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(prompt.AskYesNo("question?", "caption"));
    EXPECT_EQ(asked, QMessageBox::Question);
}

}  // namespace
}  // namespace qb::test
