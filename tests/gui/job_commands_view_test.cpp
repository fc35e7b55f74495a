// The job commands of the desktop program offscreen: Import from a saved page to jobs that
// download from a real nginx, Modify through its two dialogs, Copy URL, Explore and Run (what
// they would open, caught by the open hook).
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

#include "gui_fixture.h"
#include "joblist/import_url_dlg.h"
#include "joblist/job_commands.h"
#include "joblist/modify_job_dlg.h"
#include "options/add_job_dlg.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

class JobCommandsViewTest : public GuiTest {
protected:
    // Runs before ~GuiTest, which destroys the window and then the core, so running jobs are
    // stopped and their messages handled while both still exist. A test that ends before Start()
    // leaves core null, hence the check.
    ~JobCommandsViewTest() override {
        if (core) {
            core->OnStopAll();
            core->ProcessMessages();
        }
    }
    // Reads the core's own rows, not the view's model, so the order compared is the order the core
    // keeps.
    std::vector<std::string> Urls() {
        std::vector<std::string> out;
        for (int r = 0; r < core->JobCount(); ++r) out.push_back(FormatJobCell(core->StatAt(r), ColUrl));
        return out;
    }
    static QStringList Items(QListWidget* l) {
        QStringList out;
        for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
        return out;
    }
    // Triggers a command with exactly one row selected. The command states are refreshed after the
    // selection, so the enabled check is about this row. A failed ASSERT_TRUE returns from this
    // helper only; the calling test goes on, and must check by itself that its dialog hook ran if
    // it depends on that.
    void Command(uint32_t id, int row) {
        frame->view()->clearSelection();
        frame->view()->selectRow(row);
        frame->UpdateCommandUi();
        ASSERT_TRUE(Enabled(id)) << id;
        frame->action(id)->trigger();
    }
};

TEST_F(JobCommandsViewTest, ImportedPicksBecomeJobsInListOrderAndDownload) {
    ::mkdir(sandbox.file("www").c_str(), 0755);
    // The right side of the assignment is evaluated before bodies[name] inserts its entry, so
    // one.bin gets 204800 bytes with the argument 30, three.bin 204801 with 31, and so on.
    // Different lengths make a mixed-up download show.
    std::map<std::string, std::string> bodies;
    for (const char* name : {"one.bin", "three.bin", "pic.bin", "unpicked.bin"}) {
        bodies[name] = RandomBytes(200 * 1024 + bodies.size(), static_cast<unsigned>(bodies.size() + 30));
        WriteFile(sandbox.file(std::string("www/") + name), bodies[name]);
    }
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string html = sandbox.file("saved page.html");
    WriteFile(html, "<html><body><a href=\"../one.bin\">1</a> <a href=\"javascript:go()\">js</a>\n"
                    "<A HREF=\"unpicked.bin\">u</A><a href=\"/files/three.bin\">3</a>"
                    "<img src=\"/files/pic.bin\"></body></html>");
    Start();
    // Start() leaves the timer off; the downloads here need it to move on while the test waits.
    frame->StartTimer();
    const QString page = QString::fromStdString(nginx->url("/files/sub/index.html"));
    const QString base = QString::fromStdString(nginx->url("/files/"));
    // The hook stands in for running the dialog modally: it fills the real dialog in, accepts it
    // and returns its result, so the command carries on as after a user's OK.
    frame->jobCommands()->runDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CImportUrlDlg&>(d);
        dlg.pageBox()->setText(QString::fromStdString(nginx->url("/files/index.html")));
        dlg.chooseFile = [&] { return QString::fromStdString(html); };
        dlg.Browse();  // the chosen file is read at once
        // With /files/index.html as the page, a plain relative link resolves to /files/. It is
        // item 1 because the javascript link is not listed, leaving one.bin as item 0.
        EXPECT_EQ(dlg.linkList()->item(1)->text(), base + "unpicked.bin");
        // The page's address changes what relative links mean: the lists follow.
        dlg.pageBox()->setText(page);
        // Under /files/sub/ the two relative links gain "sub/", while three.bin, given from the
        // server's root, keeps its address. The ".." is not folded away, and the tag in capitals
        // is found like the others.
        EXPECT_EQ(Items(dlg.linkList()), (QStringList{base + "sub/../one.bin", base + "sub/unpicked.bin", base + "three.bin"}));
        EXPECT_EQ(Items(dlg.imageList()), QStringList{base + "pic.bin"});
        // Picked last to first, with the image between: the jobs still come in list order, links first.
        dlg.linkList()->item(2)->setSelected(true);
        dlg.imageList()->item(0)->setSelected(true);
        dlg.linkList()->item(0)->setSelected(true);
        d.accept();
        return d.result();
    };
    ASSERT_TRUE(Enabled(ID_IMPORT));
    frame->action(ID_IMPORT)->trigger();
    const std::vector<std::string> want = {nginx->url("/files/sub/../one.bin"), nginx->url("/files/three.bin"),
                                           nginx->url("/files/pic.bin")};
    ASSERT_EQ(Urls(), want);
    // qWaitFor keeps the event loop turning, which the timer needs. If a minute passes without all
    // three rows at "Finish", the three status texts are printed to show which job hung.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (int r = 0; r < 3; ++r)
            if (Cell(r, ColStatus) != "Finish") return false;
        return true;
    }, 60000)) << Cell(0, ColStatus).toStdString() << Cell(1, ColStatus).toStdString() << Cell(2, ColStatus).toStdString();
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two bodies of 200 KB. The local
    // name is the last part of the URL, so "sub/../one.bin" lands as one.bin.
    for (const char* name : {"one.bin", "three.bin", "pic.bin"})
        EXPECT_TRUE(ReadFile(downloads + "/" + name) == bodies[name]) << name;
    EXPECT_FALSE(FileExists(downloads + "/unpicked.bin"));
}

TEST_F(JobCommandsViewTest, ModifyRenamesANeverStartedJobInItsPlace) {
    // Has to be set before jobs are added: they then stay "Ready" and never start, which is the
    // state this test is about.
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    Start();
    for (const char* u : {"http://127.0.0.1/a.zip", "http://127.0.0.1/b.zip", "http://127.0.0.1/c.zip"})
        ASSERT_TRUE(core->AddJobFromUrl(u, "note"));
    const std::string digest = "sha256=" + std::string(64, 'b');
    // Written straight to the store, these two keys tell the kinds apart after a rename: the
    // dialog carries the digest over, but not COSTTIME. The digest has 64 hex digits, the length
    // of a SHA-256 value.
    store->WriteProfileString("http://127.0.0.1/b.zip", job_key::CHECKSUM, digest);
    store->WriteProfileInt("http://127.0.0.1/b.zip", job_key::COSTTIME, 5);
    const std::string localB = Cell(1, ColLocalFile).toStdString();
    // The hook holds this by reference, so each step sets the URL to type before it triggers the
    // command.
    std::string typed;
    QString title;
    frame->jobCommands()->runDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CAddJobDlg&>(d);
        dlg.InitDialog();
        title = dlg.windowTitle();
        dlg.urlBox()->setText(QString::fromStdString(typed));
        d.accept();
        return d.result();
    };
    struct Step { std::string url; std::string rowAfter; std::string message; };
    // The steps build on one another: the second starts from the b2.zip that the first left, and
    // since it is refused the third renames that same b2.zip.
    const std::vector<Step> steps = {
        {"http://127.0.0.1/b2.zip", "http://127.0.0.1/b2.zip", ""},
        // Another job's name with its scheme and host in other letters: refused, nothing changes.
        {"HTTP://127.0.0.1/a.zip", "http://127.0.0.1/b2.zip", "The same job name exists."},
        // Its own name in other letters: taken as typed.
        {"http://127.0.0.1/B2.ZIP", "http://127.0.0.1/B2.ZIP", ""},
    };
    std::string before = "http://127.0.0.1/b.zip";
    for (const Step& s : steps) {
        // Cleared so that a message left by an earlier step can't pass for this one's.
        prompt->lastMessage.clear();
        typed = s.url;
        Command(ID_MODIFY, 1);
        EXPECT_EQ(title, "Modify file options");
        EXPECT_EQ(prompt->lastMessage, s.message) << s.url;
        EXPECT_EQ(Urls(), (std::vector<std::string>{"http://127.0.0.1/a.zip", s.rowAfter, "http://127.0.0.1/c.zip"}));
        EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""),
                  "http://127.0.0.1/a.zip\n" + s.rowAfter + "\nhttp://127.0.0.1/c.zip\n");
        EXPECT_EQ(store->GetProfileString(s.rowAfter, job_key::URLNAME, ""), s.rowAfter);
        // Modify changes the URL only; the job keeps the local file chosen when it was added.
        EXPECT_EQ(store->GetProfileString(s.rowAfter, job_key::LOCALFILE, ""), localB);
        EXPECT_EQ(store->GetProfileString(s.rowAfter, job_key::COMMENT, ""), "note");
        // Only the first step gets in here. The second leaves the name as it was, and the third
        // goes from b2.zip to B2.ZIP, the same name but for case, so no old section is expected to
        // be gone.
        if (QString::fromStdString(s.rowAfter).compare(QString::fromStdString(before), Qt::CaseInsensitive) != 0) {
            EXPECT_FALSE(store->HasKey(before, job_key::URLNAME)) << before;
            // Keys the dialog does not write went with the old section; the digest it shows
            // and writes back stays the job's.
            EXPECT_FALSE(store->HasKey(s.rowAfter, job_key::COSTTIME));
            EXPECT_EQ(store->GetProfileString(s.rowAfter, job_key::CHECKSUM, ""), digest);
        }
        EXPECT_EQ(Cell(1, ColStatus), "Ready");
        before = s.rowAfter;
    }
    // The refused step typed this job's name in other letters; its section must not have been
    // written over.
    EXPECT_EQ(store->GetProfileString("http://127.0.0.1/a.zip", job_key::URLNAME, ""), "http://127.0.0.1/a.zip");
}

TEST_F(JobCommandsViewTest, ModifyClearsAJobsCookiesAndKeepsThemThroughARename) {
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    Start();
    ASSERT_TRUE(core->AddJobFromUrl("http://127.0.0.1/s.zip", "", JobRequest{.cookie = "a=1; b=2; c=3", .referer = "http://127.0.0.1/p"}));
    // Off for the first run, which renames the job, and on for the second, which types the same
    // URL again and so changes nothing but the cookies.
    bool drop = false;
    std::string typed = "http://127.0.0.1/renamed.zip";
    QString label;
    frame->jobCommands()->runDialog = [&](QDialog& d) {
        auto& dlg = dynamic_cast<CAddJobDlg&>(d);
        dlg.InitDialog();
        label = dlg.sessionLabel()->text();
        dlg.urlBox()->setText(QString::fromStdString(typed));
        if (drop) dlg.dropSessionButton()->click();
        d.accept();
        return d.result();
    };
    Command(ID_MODIFY, 0);
    // The label counts the name=value pairs, here a, b and c, and does not show their values.
    EXPECT_EQ(label, "Cookies from the browser: 3");
    EXPECT_EQ(store->GetProfileString(typed, job_key::COOKIE, ""), "a=1; b=2; c=3");
    EXPECT_EQ(store->GetProfileString(typed, job_key::REFERER, ""), "http://127.0.0.1/p");
    drop = true;
    Command(ID_MODIFY, 0);
    // Dropping the cookies leaves the referer alone, though both came with the same request.
    EXPECT_FALSE(store->HasKey(typed, job_key::COOKIE));
    EXPECT_EQ(store->GetProfileString(typed, job_key::REFERER, ""), "http://127.0.0.1/p");
}

TEST_F(JobCommandsViewTest, ModifyOfAStartedJobChangesOnlyPieceAndThreads) {
    StoreJob("http://127.0.0.1/half.zip", 1000, 500, 0);  // its piece size is the default 0
    store->WriteProfileString("http://127.0.0.1/half.zip", job_key::COOKIE, "a=1; b=2");
    Start();
    int runs = 0;
    frame->jobCommands()->runDialog = [&](QDialog& d) {
        // The cast to a reference throws if another dialog is shown, so this also checks that a
        // job with 500 of 1000 bytes gets the piece and threads dialog, not the one for a new job.
        auto& dlg = dynamic_cast<CModifyJobDlg&>(d);
        // Its cookies by count, dropped here.
        dlg.dropCookiesButton()->click();
        EXPECT_TRUE(dlg.dropCookies);
        EXPECT_EQ(dlg.pieceBox()->text(), "0");
        EXPECT_EQ(dlg.threadsBox()->text(), "1");
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);  // 0 has to be changed first
        EXPECT_EQ(prompt->lastMessage, "Please enter an integer between 1 and 1000000.");
        dlg.pieceBox()->setText("20");
        dlg.threadsBox()->setText("4");
        ++runs;
        d.accept();
        return d.result();
    };
    Command(ID_MODIFY, 0);
    // Command() can't end this test when it fails, so the count confirms that the hook ran
    // through, and just once.
    ASSERT_EQ(runs, 1);
    const std::string job = "http://127.0.0.1/half.zip";
    EXPECT_EQ(store->GetProfileInt(job, job_key::THREADSIZE, 0), 20u);
    EXPECT_EQ(store->GetProfileInt(job, job_key::MAXNUM, 0), 4u);
    // Length and partial file are as before: new piece and thread settings don't throw away the
    // 500 bytes already there.
    EXPECT_EQ(store->GetProfileInt64(job, job_key::LENGTH, 0), 1000);
    EXPECT_EQ(FileSize(downloads + "/0.bin"), 500);
    EXPECT_EQ(Cell(0, ColStatus), "Ready");
    EXPECT_FALSE(store->HasKey(job, job_key::COOKIE));
}

TEST_F(JobCommandsViewTest, CopyUrlExploreAndRunHandOverTheRightText) {
    StoreJob("http://127.0.0.1/done.zip", 100, 100, 5);    // row 0, downloads/0.bin, finished
    StoreJob("http://127.0.0.1/part.zip", 100, 40, 5);     // row 1, downloads/1.bin, partial
    StoreJob("http://127.0.0.1/bare.zip", 0, -1, 0);       // row 2, file name without a folder
    // Replaces the path StoreJob wrote, and has to come before Start(), which loads the rows from
    // the store. The -1 above means no file is created for this job.
    store->WriteProfileString("http://127.0.0.1/bare.zip", job_key::LOCALFILE, "bare.zip");
    Start();
    QStringList opened;
    // Records the path and reports success, so no file manager or other program is started.
    frame->jobCommands()->openPath = [&](const QString& p) { opened << p; return true; };

    Command(ID_COPYURL, 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://127.0.0.1/part.zip");

    Command(ID_EXPLORE, 1);
    EXPECT_EQ(opened, QStringList{QString::fromStdString(downloads)});
    opened.clear();
    // "bare.zip" has no folder part, so there is nothing to explore.
    Command(ID_EXPLORE, 2);
    EXPECT_TRUE(opened.isEmpty());

    // Run: only the finished row of the selection, and only while its file is whole.
    frame->view()->selectAll();
    frame->UpdateCommandUi();
    ASSERT_TRUE(Enabled(ID_RUNFILE));
    frame->action(ID_RUNFILE)->trigger();
    EXPECT_EQ(opened, QStringList{QString::fromStdString(downloads + "/0.bin")});
    opened.clear();
    // Cuts the finished file from 100 bytes to 60 behind the list's back. The row still reads as
    // finished, so the refusal has to come from looking at the file when Run is triggered.
    WriteFile(downloads + "/0.bin", std::string(60, 'x'));
    frame->action(ID_RUNFILE)->trigger();
    EXPECT_TRUE(opened.isEmpty());
    Command(ID_RUNFILE, 0);  // still "100.0%" in the list, so enabled, but nothing is opened
    EXPECT_TRUE(opened.isEmpty());
    frame->view()->clearSelection();
    // This row has 40 of its 100 bytes, so Run is off already in the command state.
    frame->view()->selectRow(1);
    frame->UpdateCommandUi();
    EXPECT_FALSE(Enabled(ID_RUNFILE));
}

}  // namespace
}  // namespace qb::test
