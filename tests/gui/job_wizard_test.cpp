// The job wizard walked page by page, offscreen: the values it gives a job, the boxes that keep
// their page, the ways it ends without a job, and a job that downloads from a real nginx.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>

#include "engine/job_record.h"
#include "gui_fixture.h"
#include "joblist/job_commands.h"
#include "joblist/job_wizard.h"
#include "joblist/wizard_pages.h"
#include "options/property_sheet_logo.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// The page indexes run from 0 to 7, and the walks below count their Next clicks from this number.
// A page added to or taken from the sheet has to be matched here, or a walk presses Finish on the
// wrong page.
constexpr int kPages = 8;

class JobWizardTest : public GuiTest {
protected:
    // This body runs before the base class gives up its members, so the core can still stop its
    // jobs and handle the messages that follow. The core is null in a test that never calls Start,
    // such as the one that only fills a JobRecord.
    ~JobWizardTest() override {
        if (core) {
            core->OnStopAll();
            core->ProcessMessages();
        }
    }
    // Runs the command with `walk` as the user at the sheet.
    void Wizard(std::function<void(CPropertySheetWithLogoDlg&)> walk) {
        // The walk stands in for exec(): no modal loop runs, and the command gets d.result(),
        // which is Accepted or Rejected by the button the walk pressed last. The cast is to a
        // reference, so any other kind of dialog throws instead of being walked.
        frame->jobCommands()->runDialog = [walk](QDialog& d) {
            auto& sheet = dynamic_cast<CPropertySheetWithLogoDlg&>(d);
            sheet.SetActivePage(0);  // as exec() opens it
            walk(sheet);
            return d.result();
        };
        // An ASSERT in a helper leaves only the helper. If the command is disabled the walk never
        // runs, and the test goes on to its own checks.
        ASSERT_TRUE(Enabled(ID_WIZARD));
        frame->action(ID_WIZARD)->trigger();
    }
    // Control names repeat from page to page: "1000" is the URL on page 0 and the local file on
    // page 1. A search has to start at the current page, since one over the whole sheet could
    // return another page's box.
    static QWidget* Page(CPropertySheetWithLogoDlg& s) { return s.tabs()->widget(s.activeIndex()); }
    // Replaces the whole text of the box and sends no key events, so neither focus nor a visible
    // window is needed.
    static void Type(CPropertySheetWithLogoDlg& s, const char* id, const std::string& text) {
        auto* box = Page(s)->findChild<QLineEdit*>(id);
        ASSERT_TRUE(box) << id;
        box->setText(QString::fromStdString(text));
    }
    // URL and local file typed, Next on every other page, Finish on the last.
    static void Through(CPropertySheetWithLogoDlg& s, const std::string& url, const std::string& local) {
        Type(s, "1000", url);
        s.nextButton()->click();
        Type(s, "1000", local);
        // Starts at index 1 and presses Next six times to reach index 7. The ASSERT also ends the
        // loop when a page refuses to be left, which would otherwise repeat forever.
        while (s.activeIndex() < kPages - 1) {
            const int at = s.activeIndex();
            s.nextButton()->click();
            ASSERT_EQ(s.activeIndex(), at + 1);
        }
        s.finishButton()->click();
    }
    // The defaults 99999 and "?" are values no test expects, so a key that was not stored fails
    // the comparison instead of passing as 0 or as an empty text.
    uint32_t Key(const std::string& job, const char* key) { return store->GetProfileInt(job, ProfileKey(key), 99999); }
    std::string Text(const std::string& job, const char* key) { return store->GetProfileString(job, ProfileKey(key), "?"); }
};

TEST_F(JobWizardTest, NextOnEveryPageGivesTheSettingsOfTheUrlsProtocol) {
    Start();
    const DownloadSettings& s = core->settings();
    Wizard([&](CPropertySheetWithLogoDlg& sheet) {
        // The first page offers only Next, the middle ones Back and Next, the last Back and Finish.
        EXPECT_FALSE(sheet.backButton()->isEnabled());
        EXPECT_TRUE(sheet.nextButton()->isVisibleTo(&sheet));
        EXPECT_FALSE(sheet.finishButton()->isVisibleTo(&sheet));
        EXPECT_EQ(sheet.pageTitle()->text(), "Input URL");
        EXPECT_FALSE(sheet.tabs()->tabBar()->isVisibleTo(&sheet));
        Through(sheet, "ftp://127.0.0.1/a.zip", downloads + "/a.zip");
    });
    Wizard([&](CPropertySheetWithLogoDlg& sheet) {
        Type(sheet, "1000", "http://127.0.0.1/a.zip");
        sheet.nextButton()->click();
        EXPECT_TRUE(sheet.backButton()->isEnabled());
        Type(sheet, "1000", downloads + "/b.zip");
        // The sheet is on page 1 here, so i = 2 to 7 makes six clicks and ends on the last page.
        for (int i = 2; i < kPages; ++i) sheet.nextButton()->click();
        EXPECT_EQ(sheet.pageTitle()->text(), "Finish");
        EXPECT_TRUE(sheet.backButton()->isEnabled());
        EXPECT_FALSE(sheet.nextButton()->isVisibleTo(&sheet));
        EXPECT_TRUE(sheet.finishButton()->isVisibleTo(&sheet));
        sheet.finishButton()->click();
    });
    ASSERT_EQ(core->JobCount(), 2);
    const std::string ftp = "ftp://127.0.0.1/a.zip", http = "http://127.0.0.1/a.zip";
    // Piece size and minimum size both start from the minimum splittable size.
    EXPECT_EQ((std::vector<uint32_t>{Key(ftp, "MAXNUM"), Key(ftp, "THREADSIZE"), Key(ftp, "PART"), Key(ftp, "PARTSIZE")}),
              (std::vector<uint32_t>{5, 10, 1, 10}));
    // The same untouched pages give 30 and 2 here against 5 and 10 for ftp, so the defaults must
    // be picked from the URL typed on the first page.
    EXPECT_EQ(
        (std::vector<uint32_t>{Key(http, "MAXNUM"), Key(http, "THREADSIZE"), Key(http, "PART"), Key(http, "PARTSIZE")}),
        (std::vector<uint32_t>{30, 2, 1, 2}));
    EXPECT_EQ(Text(ftp, "USER"), s.FTPFILEUSER);
    EXPECT_EQ(Text(http, "USER"), s.HTTPFILEUSER);
    EXPECT_EQ(Text(ftp, "AGENT"), s.AGENT);
    // An empty comment is still written: a missing key would read as "?".
    EXPECT_EQ(Text(http, "COMMENT"), "");
    EXPECT_EQ(Key(http, "MFILETIME"), 0u);
    EXPECT_EQ(Key(ftp, "PASV"), s.PASV);
    for (int r : {0, 1}) {
        EXPECT_EQ(Cell(r, ColStatus), "Waiting");
        EXPECT_TRUE(core->HasJob(IdAt(r)));
    }
    EXPECT_EQ(Cell(1, ColLocalFile).toStdString(), downloads + "/b.zip");
    // The list names the jobs by URL in the order they were added, with a line break after each
    // one, the last included.
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), ftp + "\n" + http + "\n");
}

TEST_F(JobWizardTest, TheFirstPageTakesWhatIsTypedIntoItsUrlBox) {
    Start();
    Wizard([](CPropertySheetWithLogoDlg& s) {
        s.show();
        s.activateWindow();
        // Qt reports a focus widget only while a window of the application is active, so the check
        // below has to wait for that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
        auto* box = Page(s)->findChild<QLineEdit*>("1000");
        ASSERT_TRUE(box);
        ASSERT_EQ(QApplication::focusWidget(), box);
        // The keys go to whatever holds the focus, not to the box by name. This shows that a user
        // can type at once, without clicking into the box first.
        QTest::keyClicks(QApplication::focusWidget(), "http://h/typed.zip");
        EXPECT_EQ(box->text(), "http://h/typed.zip");
        s.reject();
    });
}

TEST_F(JobWizardTest, TheProtocolIsTheUrlsFirstThreeLetters) {
    WizardValues v;
    v.ftpThreads = 5;
    v.httpThreads = 30;
    v.ftpUser = "f";
    v.httpUser = "h";
    struct Case { const char* url; uint32_t threads; const char* user; };
    // Letter case does not matter and nothing after the third letter is looked at, so "Ftpx"
    // counts as ftp. "ft" is too short to match, and it gets the http values like a URL without a
    // scheme.
    for (const Case& c : {Case{"ftp://h/a.zip", 5, "f"}, Case{"FTP://h/a.zip", 5, "f"}, Case{"Ftpx://h/a", 5, "f"},
                          Case{"http://h/a.zip", 30, "h"}, Case{"host/a.zip", 30, "h"}, Case{"ft", 30, "h"},
                          Case{"https://h/a", 30, "h"}}) {
        v.url = c.url;
        JobRecord r;
        FillFromWizard(r, v);
        EXPECT_EQ(r.MAXNUM, c.threads) << c.url;
        EXPECT_EQ(r.USER, c.user) << c.url;
    }
}

TEST_F(JobWizardTest, ARefusedNumberKeepsThePageAndTypedValuesSurviveBackAndNext) {
    Start();
    Wizard([&](CPropertySheetWithLogoDlg& sheet) {
        Type(sheet, "1000", "http://127.0.0.1/c.zip");
        sheet.nextButton()->click();
        Type(sheet, "1000", downloads + "/c.zip");
        sheet.nextButton()->click();
        ASSERT_EQ(Page(sheet)->objectName(), "askthread");
        struct Case { const char* text; const char* message; };
        // 4294967302 is 2^32 + 6. Cut to 32 bits it would become 6, a number within 1 to 1000, so
        // it must be refused as no integer and not wrap round into a valid one.
        for (const Case& c : {Case{"many", "Please enter an integer."}, Case{"", "Please enter an integer."},
                              Case{"4294967302", "Please enter an integer."},
                              Case{"0", "Please enter an integer between 1 and 1000."},
                              Case{"-3", "Please enter an integer between 1 and 1000."}}) {
            // Cleared before each click, so that the message checked was raised by this click and
            // not left from the one before.
            prompt->lastMessage.clear();
            Type(sheet, "1001", c.text);
            sheet.nextButton()->click();
            EXPECT_EQ(sheet.activeIndex(), 2) << c.text;
            EXPECT_EQ(prompt->lastMessage, c.message) << c.text;
            // Back leaves the page too: the same check.
            prompt->lastMessage.clear();
            sheet.backButton()->click();
            EXPECT_EQ(sheet.activeIndex(), 2) << c.text;
            EXPECT_EQ(prompt->lastMessage, c.message) << c.text;
        }
        // With a valid number Back works again: two clicks lead from page 2 to page 0, and two of
        // Next return to the 7 typed here.
        Type(sheet, "1001", "7");
        sheet.backButton()->click();
        sheet.backButton()->click();
        ASSERT_EQ(sheet.activeIndex(), 0);
        EXPECT_EQ(Page(sheet)->findChild<QLineEdit*>("1000")->text(), "http://127.0.0.1/c.zip");
        sheet.nextButton()->click();
        sheet.nextButton()->click();
        EXPECT_EQ(Page(sheet)->findChild<QLineEdit*>("1001")->text(), "7");
        sheet.nextButton()->click();
        Type(sheet, "1000", "1000001");  // the piece size
        sheet.nextButton()->click();
        EXPECT_EQ(Page(sheet)->objectName(), "threadonce");
        // This replaces the box's text, and 64 is what the job must store as THREADSIZE in the
        // end, not the 1000001 typed before.
        Type(sheet, "1000", "64");
        sheet.nextButton()->click();
        // Unticking this box is what turns PART to 0; the first test leaves it alone and gets 1.
        Page(sheet)->findChild<QCheckBox*>("1007")->setChecked(false);
        // Counts from the page the sheet is on, so the loop needs no fixed number of clicks.
        for (int i = sheet.activeIndex(); i < kPages - 1; ++i) sheet.nextButton()->click();
        sheet.finishButton()->click();
    });
    ASSERT_EQ(core->JobCount(), 1);
    const std::string job = "http://127.0.0.1/c.zip";
    EXPECT_EQ((std::vector<uint32_t>{Key(job, "MAXNUM"), Key(job, "THREADSIZE"), Key(job, "PART")}),
              (std::vector<uint32_t>{7, 64, 0}));
}

TEST_F(JobWizardTest, CancelEmptyFieldsAndAKnownJobAddNothing) {
    // Stored before Start, so that the core finds the job in its list when it comes up.
    StoreJob("http://127.0.0.1/known.zip", 0, -1, 0);
    Start();
    // Cancel on the last page, with everything filled in.
    Wizard([&](CPropertySheetWithLogoDlg& sheet) {
        Type(sheet, "1000", "http://127.0.0.1/new.zip");
        sheet.nextButton()->click();
        Type(sheet, "1000", downloads + "/new.zip");
        for (int i = 2; i < kPages; ++i) sheet.nextButton()->click();
        sheet.cancelButton()->click();
    });
    // Finish with an empty local file: nothing, and no message.
    Wizard([&](CPropertySheetWithLogoDlg& sheet) { Through(sheet, "http://127.0.0.1/new.zip", ""); });
    // Nothing clears the message in this test, so an empty one here covers the cancelled walk as
    // well as the one without a local file.
    EXPECT_EQ(prompt->lastMessage, "");
    // Only the letter case of the scheme differs from the stored job, and that is not enough to
    // make a new one. The message quotes the URL as it was typed.
    Wizard([&](CPropertySheetWithLogoDlg& sheet) { Through(sheet, "HTTP://127.0.0.1/known.zip", downloads + "/k.zip"); });
    EXPECT_EQ(prompt->lastMessage, "The same job name exists.\n\nHTTP://127.0.0.1/known.zip");
    EXPECT_EQ(core->JobCount(), 1);
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://127.0.0.1/known.zip\n");
    EXPECT_FALSE(store->HasKey("http://127.0.0.1/new.zip", job_key::URLNAME));
    EXPECT_FALSE(FileExists(downloads + "/new.zip"));
}

TEST_F(JobWizardTest, AnotherJobsFileIsNeverTakenAndSameFileCancelIsSaid) {
    StoreJob("http://127.0.0.1/old.zip", 0, 10, 0);  // its local file is downloads/0.bin
    Start();
    Wizard([&](CPropertySheetWithLogoDlg& sheet) { Through(sheet, "http://127.0.0.1/n1.zip", downloads + "/0.bin"); });
    ASSERT_EQ(core->JobCount(), 2);
    // The job is added all the same, but under another local file; the old job's file keeps its 10
    // bytes.
    EXPECT_NE(Cell(1, ColLocalFile).toStdString(), downloads + "/0.bin");
    EXPECT_EQ(FileSize(downloads + "/0.bin"), 10);
    // SAMEFILE 1: an existing file that is no job's cancels, with string 253.
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.SAMEFILE = 1; });
    WriteFile(downloads + "/mine.zip", "mine");
    Wizard([&](CPropertySheetWithLogoDlg& sheet) { Through(sheet, "http://127.0.0.1/n2.zip", downloads + "/mine.zip"); });
    EXPECT_EQ(prompt->lastMessage, LoadString(IDS_LOCAL_FILE_EXISTS));
    EXPECT_EQ(core->JobCount(), 2);
    EXPECT_EQ(ReadFile(downloads + "/mine.zip"), "mine");
}

TEST_F(JobWizardTest, AWizardJobDownloadsToAnIdenticalFile) {
    // The body has 1,048,909 bytes, which divides evenly neither into blocks of 1024 nor among the
    // three threads asked for below, so a lost or doubled remainder would show.
    const std::string body = RandomBytes(1024 * 1024 + 333, 15);
    ::mkdir(sandbox.file("www").c_str(), 0755);
    WriteFile(sandbox.file("www/w.bin"), body);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    Start();
    frame->StartTimer();
    const std::string url = nginx->url("/files/w.bin");
    Wizard([&](CPropertySheetWithLogoDlg& sheet) {
        Type(sheet, "1000", url);
        sheet.nextButton()->click();
        Type(sheet, "1000", downloads + "/w.bin");
        sheet.nextButton()->click();
        Type(sheet, "1001", "3");
        for (int i = sheet.activeIndex(); i < kPages - 1; ++i) sheet.nextButton()->click();
        sheet.finishButton()->click();
    });
    ASSERT_EQ(core->JobCount(), 1);
    EXPECT_EQ(Cell(0, ColStatus), "Waiting");
    // qWaitFor runs the event loop, and with it the frame's timer started above, until the status
    // changes or 60 seconds pass. On a timeout the last status is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Cell(0, ColStatus) == "Finish"; }, 60000))
        << Cell(0, ColStatus).toStdString();
    EXPECT_EQ(Cell(0, ColProgress), "100.0%");
    // Compared inside EXPECT_TRUE so that a failure prints only the size and not a megabyte of
    // random bytes.
    EXPECT_TRUE(ReadFile(downloads + "/w.bin") == body) << "size " << FileSize(downloads + "/w.bin");
}

}  // namespace
}  // namespace qb::test
