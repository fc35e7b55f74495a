#include <unistd.h>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "gui_fixture.h"
#include "joblist/new_job_command.h"
#include "options/add_job_dlg.h"

namespace qb::test {
namespace {

class AddJobDlgTest : public GuiTest {
protected:
    void SetUp() override {
        Start();
        QGuiApplication::clipboard()->setText("");
    }
    // A dialog in add mode with the default folder `folder` and the given suffix table.
    std::unique_ptr<CAddJobDlg> Open(const QString& surfix = {}, const QString& folders = {}) {
        auto dlg = std::make_unique<CAddJobDlg>(core->settings(), core.get(), *prompt);
        dlg->PresetFromSettings();
        dlg->defaultFolder = "/tmp/dl";
        dlg->suffixList = surfix;
        dlg->folderList = folders;
        dlg->InitDialog();
        return dlg;
    }
    // Types a URL as the user would, so that the URL-change step runs.
    static void Type(CAddJobDlg& dlg, const QString& url) {
        dlg.urlBox()->clear();
        QTest::keyClicks(dlg.urlBox(), url);
    }
};

TEST_F(AddJobDlgTest, UrlChangeProposesTheLocalFile) {
    struct Case { const char* url; const char* local; };
    const Case cases[] = {
        {"http://host/dir/file.zip", "/tmp/dl/file.zip"},
        {"http://host/dir/", "/tmp/dl/noname.html"},
        {"http://host/get?name=a.zip", "/tmp/dl/a.zip"},
        {"http://host/download.php?id=5", "/tmp/dl/download.php"},
        {"http://files.site/file", "/tmp/dl/file"},
        {"abc", ""},
    };
    auto dlg = Open();
    for (const Case& c : cases) {
        Type(*dlg, c.url);
        EXPECT_EQ(dlg->localFileBox()->text(), c.local) << c.url;
        EXPECT_EQ(dlg->urlBox()->text(), c.url);
    }
    // A suffix table entry moves the file into its folder.
    auto withTable = Open("HTML\n", "/tmp/pages\n");
    Type(*withTable, "http://host/dir/");
    EXPECT_EQ(withTable->localFileBox()->text(), "/tmp/pages/noname.html");
    Type(*withTable, "http://host/page.html");
    EXPECT_EQ(withTable->localFileBox()->text(), "/tmp/pages/page.html");
}

TEST_F(AddJobDlgTest, SchemeDefaultsAndCredentialsFromTheUrl) {
    auto dlg = Open();
    Type(*dlg, "ftp://joe:pw@host/pub/f.zip");
    EXPECT_EQ(dlg->threadsBox()->text(), "5");  // THREADNUMFTP
    EXPECT_EQ(dlg->userBox()->text(), "joe");
    EXPECT_EQ(dlg->passwordBox()->text(), "pw");
    EXPECT_EQ(dlg->realUrl, "ftp://host/pub/f.zip");
    EXPECT_EQ(dlg->urlBox()->text(), "ftp://joe:pw@host/pub/f.zip");
    EXPECT_FALSE(dlg->httpAuthBox()->isChecked());
    EXPECT_EQ(dlg->minSplitBox()->text(), "10");  // FTPPARTSIZE

    Type(*dlg, "http://host/f.zip");
    EXPECT_EQ(dlg->threadsBox()->text(), "30");
    EXPECT_EQ(dlg->userBox()->text(), "user");
    EXPECT_EQ(dlg->passwordBox()->text(), "tulipmaw");
    EXPECT_TRUE(dlg->realUrl.isEmpty());
    EXPECT_FALSE(dlg->httpAuthBox()->isChecked());

    // The engine's rule, as quillaby-cli add applies it: https stays https.
    Type(*dlg, "https://alice:s3cret@host/f");
    EXPECT_EQ(dlg->userBox()->text(), "alice");
    EXPECT_EQ(dlg->passwordBox()->text(), "s3cret");
    EXPECT_EQ(dlg->realUrl, "https://host/f");
    EXPECT_TRUE(dlg->httpAuthBox()->isChecked());
    // A user alone keeps the default password.
    Type(*dlg, "http://joe@host/f.zip");
    EXPECT_EQ(dlg->userBox()->text(), "joe");
    EXPECT_EQ(dlg->passwordBox()->text(), "tulipmaw");
    EXPECT_EQ(dlg->realUrl, "http://host/f.zip");
    Type(*dlg, "http://host/f.zip");
    EXPECT_TRUE(dlg->realUrl.isEmpty());
    EXPECT_TRUE(dlg->httpAuthBox()->isChecked());  // never turned off here

    // Editing the threads box, then the URL: the default comes back.
    dlg->threadsBox()->setText("7");
    Type(*dlg, "http://host/g.zip");
    EXPECT_EQ(dlg->threadsBox()->text(), "30");
    // Splitting on (the HTTP default): the piece size shows 0 and cannot be edited.
    EXPECT_TRUE(dlg->splitBox()->isChecked());
    EXPECT_EQ(dlg->pieceBox()->text(), "0");
    EXPECT_FALSE(dlg->pieceBox()->isEnabled());
    EXPECT_TRUE(dlg->minSplitBox()->isEnabled());
    dlg->splitBox()->click();
    EXPECT_TRUE(dlg->pieceBox()->isEnabled());
    EXPECT_FALSE(dlg->minSplitBox()->isEnabled());
}

TEST_F(AddJobDlgTest, ChosenFolderOverridesTheSuffixTable) {
    auto dlg = Open("ZIP\n", "/tmp/zips\n");
    dlg->chooseFolder = [](QString& folder) { folder = "/tmp/chosen"; return true; };
    Type(*dlg, "http://host/a.zip");
    EXPECT_EQ(dlg->localFileBox()->text(), "/tmp/zips/a.zip");
    dlg->browseButton()->click();
    EXPECT_EQ(dlg->localFileBox()->text(), "/tmp/chosen/a.zip");
    Type(*dlg, "http://host/b.zip");
    EXPECT_EQ(dlg->localFileBox()->text(), "/tmp/chosen/b.zip");
}

TEST_F(AddJobDlgTest, ClipboardAndPendingUrlAtOpening) {
    QGuiApplication::clipboard()->setText("files.site/f.zip");
    EXPECT_TRUE(Open()->urlBox()->text().isEmpty());
    QGuiApplication::clipboard()->setText("HTTP://host/f.zip");
    auto dlg = Open();
    EXPECT_EQ(dlg->urlBox()->text(), "HTTP://host/f.zip");
    EXPECT_EQ(dlg->localFileBox()->text(), "/tmp/dl/f.zip");
    core->SetPendingUrl("http://host/pending.zip", "the old job");
    auto pending = Open();
    EXPECT_EQ(pending->urlBox()->text(), "http://host/pending.zip");
    EXPECT_EQ(pending->comment, "the old job");
    EXPECT_EQ(Open()->urlBox()->text(), "HTTP://host/f.zip");  // taken once
    // Several lines: only the first, trimmed.
    QGuiApplication::clipboard()->setText("  http://host/one.zip \r\nhttp://host/two.zip\n\n");
    EXPECT_EQ(Open()->urlBox()->text(), "http://host/one.zip");
}

TEST_F(AddJobDlgTest, NumberBoxesRefuseWhatIsNotInRange) {
    struct Case { QLineEdit* (CAddJobDlg::*box)() const; const char* text; const char* message; };
    const Case cases[] = {
        {&CAddJobDlg::threadsBox, "abc", "Please enter a positive integer."},
        {&CAddJobDlg::threadsBox, "-1", "Please enter a positive integer."},
        {&CAddJobDlg::threadsBox, "4294967296", "Please enter a positive integer."},
        {&CAddJobDlg::threadsBox, "0", "Please enter an integer between 1 and 1000."},
        {&CAddJobDlg::threadsBox, "1001", "Please enter an integer between 1 and 1000."},
        {&CAddJobDlg::minSplitBox, "1", "Please enter an integer between 2 and 1000000."},
    };
    for (const Case& c : cases) {
        auto dlg = Open();
        Type(*dlg, "http://host/f.zip");
        prompt->lastMessage.clear();
        ((*dlg).*(c.box))()->setText(c.text);
        dlg->accept();
        EXPECT_EQ(prompt->lastMessage, c.message) << c.text;
        EXPECT_EQ(prompt->lastKind, PromptKind::Warning) << c.text;
        EXPECT_NE(dlg->result(), QDialog::Accepted) << c.text;
    }
    auto dlg = Open();
    Type(*dlg, "http://host/f.zip");
    dlg->splitBox()->click();  // piece size editable again
    dlg->pieceBox()->setText("1000001");
    dlg->accept();
    EXPECT_EQ(prompt->lastMessage, "Please enter an integer between 0 and 1000000.");
    dlg->pieceBox()->setText("1000000");
    dlg->accept();
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_EQ(dlg->pieceSize, 1000000u);
}

TEST_F(AddJobDlgTest, ModifyModeOnlyProposesTheName) {
    CAddJobDlg dlg(core->settings(), core.get(), *prompt);
    dlg.defaultFolder = "/tmp/dl";
    dlg.url = "http://host/old.zip";
    dlg.maxThreads = 7;
    dlg.InitDialog();
    EXPECT_TRUE(dlg.modifyMode);
    EXPECT_EQ(dlg.windowTitle(), "Modify file options");
    QTest::keyClicks(dlg.urlBox(), "x");
    EXPECT_EQ(dlg.localFileBox()->text(), "/tmp/dl/old.zipx");
    EXPECT_EQ(dlg.threadsBox()->text(), "7");
}

// The New job command with the dialog filled in as a user would.
class NewJobCommandTest : public GuiTest {
protected:
    JobId Run(const QString& url, const std::function<void(CAddJobDlg&)>& edit = {}) {
        return RunNewJobCommand(*core, *prompt, nullptr, [&](CAddJobDlg& d) {
            d.InitDialog();
            d.urlBox()->clear();
            QTest::keyClicks(d.urlBox(), url);
            if (edit) edit(d);
            d.accept();
            return d.result();
        });
    }
};

TEST_F(NewJobCommandTest, CreatesQueuesOrRefuses) {
    Start();
    QGuiApplication::clipboard()->setText("");
    JobId row = Run("http://127.0.0.1:9/a.zip", [](CAddJobDlg& d) { d.threadsBox()->setText("12"); });
    ASSERT_EQ(core->OrderOf(row), 0);
    EXPECT_EQ(Cell(0, ColStatus), "Waiting");
    EXPECT_EQ(Cell(0, ColLocalFile).toStdString(), downloads + "/a.zip");
    EXPECT_EQ(store->GetProfileInt("http://127.0.0.1:9/a.zip", job_key::MAXNUM, 0), 12u);
    EXPECT_TRUE(core->HasJob(IdAt(0)));

    EXPECT_FALSE(Run("HTTP://127.0.0.1:9/a.zip"));
    EXPECT_EQ(prompt->lastMessage, "The same job name exists.\n\nHTTP://127.0.0.1:9/a.zip");
    EXPECT_EQ(prompt->lastKind, PromptKind::Error);

    // Clearing "Save as:" ends the command without a message.
    prompt->lastMessage.clear();
    EXPECT_FALSE(Run("http://127.0.0.1:9/b.zip", [](CAddJobDlg& d) { d.localFileBox()->clear(); }));
    EXPECT_TRUE(prompt->lastMessage.empty());

    // SAMEFILE 1: an existing local file always ends in string 253.
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.SAMEFILE = 1; });
    WriteFile(downloads + "/c.zip", "old");
    EXPECT_FALSE(Run("http://127.0.0.1:9/c.zip"));
    EXPECT_EQ(prompt->lastMessage.substr(0, 21), "The local file exists");
    EXPECT_EQ(prompt->lastKind, PromptKind::Warning);

    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    row = Run("http://127.0.0.1:9/d.zip");
    ASSERT_EQ(core->OrderOf(row), 1);
    EXPECT_EQ(Cell(1, ColStatus), "Ready");
    EXPECT_FALSE(core->HasJob(IdAt(1)));
    core->OnStopAll();
    waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(5));
}

TEST_F(NewJobCommandTest, RefusesTextsThatAreNoUrlAndNeverTakesAJobsFile) {
    Start();
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    QGuiApplication::clipboard()->setText("");
    // "Save as:" filled in by hand, since these propose no local file or a folder's.
    for (const char* text : {"main", "Tip", "noscheme/file.zip"}) {
        prompt->lastMessage.clear();
        EXPECT_FALSE(Run(text, [&](CAddJobDlg& d) { d.localFileBox()->setText(QString::fromStdString(downloads + "/x.zip")); }));
        EXPECT_EQ(prompt->lastMessage, std::string("Error in URL formation\n\n") + text);
    }
    EXPECT_EQ(core->JobCount(), 0);
    EXPECT_EQ(store->GetProfileString("MAIN", main_key::ALLFILE, ""), "");
    EXPECT_FALSE(FileExists(downloads + "/x.zip"));

    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.SAMEFILE = 0; });
    ASSERT_EQ(core->OrderOf(Run("http://127.0.0.1:9/one/same.zip")), 0);
    WriteFile(downloads + "/same.zip", "first job's bytes");
    ASSERT_EQ(core->OrderOf(Run("http://127.0.0.1:9/two/same.zip")), 1);
    EXPECT_EQ(Cell(1, ColLocalFile).toStdString(), downloads + "/same_1.zip");
    EXPECT_EQ(ReadFile(downloads + "/same.zip"), "first job's bytes");
}

// OK on a text that can be no job's URL says so and leaves the dialog open with what was typed.
TEST_F(AddJobDlgTest, AMalformedUrlKeepsTheDialogOpenWithTheText) {
    auto dlg = Open();
    dlg->show();
    for (const char* text : {"noscheme/file.zip", "main"}) {
        prompt->lastMessage.clear();
        Type(*dlg, text);
        dlg->localFileBox()->setText(QString::fromStdString(downloads + "/x.zip"));
        dlg->accept();
        EXPECT_TRUE(dlg->isVisible()) << text;
        EXPECT_EQ(dlg->result(), 0) << text;
        EXPECT_EQ(dlg->urlBox()->text(), text);
        EXPECT_EQ(prompt->lastMessage, std::string("Error in URL formation\n\n") + text);
        EXPECT_EQ(prompt->lastKind, PromptKind::Error);
    }
    // Put right, the same dialog goes.
    Type(*dlg, "http://127.0.0.1:9/file.zip");
    dlg->accept();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
}

TEST_F(NewJobCommandTest, PasswordInTheUrlGoesToTheRecordNotTheName) {
    Start();
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    QGuiApplication::clipboard()->setText("");
    ASSERT_EQ(core->OrderOf(Run("http://joe:secret@127.0.0.1:9/p.zip")), 0);
    const std::string name = Cell(0, ColUrl).toStdString();
    EXPECT_EQ(name.find("secret"), std::string::npos) << name;
    EXPECT_EQ(store->GetProfileString(name, job_key::USER, ""), "joe");
    EXPECT_EQ(store->GetProfileString(name, job_key::PASS, ""), "secret");
    EXPECT_EQ(store->GetProfileString(name, job_key::REALURLNAME, ""), "http://127.0.0.1:9/p.zip");
    EXPECT_EQ(store->GetProfileInt(name, job_key::HTTPUSEAUTH, 0), 1u);

    // The password is never sent in clear over plain HTTP for an https URL.
    ASSERT_EQ(core->OrderOf(Run("https://alice:s3cret@127.0.0.1:9/f")), 1);
    EXPECT_EQ(store->GetProfileString("https://alice@127.0.0.1:9/f", job_key::REALURLNAME, ""), "https://127.0.0.1:9/f");
    EXPECT_EQ(store->GetProfileString("https://alice@127.0.0.1:9/f", job_key::USER, ""), "alice");
}

}  // namespace
}  // namespace qb::test

namespace qb::test {
namespace {

TEST_F(NewJobCommandTest, ARedirectOfferOpensWithTheMovedJobsValuesAndFile) {
    Start();
    QGuiApplication::clipboard()->setText("");
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    JobRecord moved;
    moved.URLNAME = "http://127.0.0.1:9/old.zip";
    moved.LOCALFILE = sandbox.file("mine.zip");
    moved.GIVENFILE = 1;
    moved.MAXNUM = 7;
    moved.PART = 1;
    moved.PARTSIZE = 10;
    moved.LIMITRATE = 65536;
    moved.CHECKSUM = "sha256=" + std::string(64, 'a');
    moved.REDIRECTS = 3;
    moved.PASS = "secret";
    moved.HTTPUSEAUTH = 1;
    moved.AGENT = "Settings/1";
    moved.USERAGENT = "Browser/3";  // what the moved job sent, shown in the agent box
    ASSERT_TRUE(core->AddJob(moved, false));
    ::unlink(moved.LOCALFILE.c_str());  // as the ended job leaves it: nothing received
    core->SetPendingRedirect("http://127.0.0.1:8/new.zip", RedirectOrigin{moved, false});
    const JobId row = RunNewJobCommand(*core, *prompt, nullptr, [&](CAddJobDlg& d) {
        d.InitDialog();
        EXPECT_EQ(d.localFileBox()->text().toStdString(), moved.LOCALFILE);
        EXPECT_EQ(d.threadsBox()->text(), "7");
        EXPECT_NE(d.passwordBox()->text(), "secret");  // another server: the password stays behind
        EXPECT_EQ(d.findChild<QComboBox*>("1026")->currentText(), "Browser/3");
        d.accept();
        return d.result();
    });
    // The job that moved gave its row and its file to the one it became.
    ASSERT_EQ(core->OrderOf(row), 0) << prompt->lastMessage;
    ASSERT_EQ(core->JobCount(), 1);
    const std::string name = "http://127.0.0.1:8/new.zip";
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColUrl), name);
    EXPECT_EQ(store->GetProfileString(name, job_key::LOCALFILE, ""), moved.LOCALFILE);
    EXPECT_EQ(store->GetProfileString(name, job_key::COMMENT, ""), moved.URLNAME);
    EXPECT_EQ(store->GetProfileInt64(name, job_key::LIMITRATE, -1), 65536);
    EXPECT_EQ(store->GetProfileString(name, job_key::CHECKSUM, ""), moved.CHECKSUM);
    EXPECT_EQ(store->GetProfileInt(name, job_key::REDIRECTS, 0), 4u);
    EXPECT_EQ(store->GetProfileInt(name, job_key::GIVENFILE, 0), 1u);
    EXPECT_EQ(store->GetProfileString(name, job_key::AGENT, ""), "Browser/3");
    EXPECT_EQ(store->GetProfileString(name, job_key::USERAGENT, ""), "");
}

class JobLimitAndChecksumTest : public NewJobCommandTest {};

TEST_F(JobLimitAndChecksumTest, TheDialogsLimitAndChecksumReachTheJobsRecord) {
    Start();
    QGuiApplication::clipboard()->setText("");
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.ONLYADD = 1; });
    const std::string sum = "sha1=A9993E364706816ABA3E25717850C26C9CD0D89D";
    JobId row = Run("http://127.0.0.1:9/e.zip", [&](CAddJobDlg& d) {
        d.limitRateBox()->setText("2M");
        d.checksumBox()->setText(QString::fromStdString(sum));
    });
    ASSERT_EQ(core->OrderOf(row), 0);
    EXPECT_EQ(store->GetProfileInt64("http://127.0.0.1:9/e.zip", job_key::LIMITRATE, -1), 2 * 1024 * 1024);
    EXPECT_EQ(store->GetProfileString("http://127.0.0.1:9/e.zip", job_key::CHECKSUM, ""), "sha1=a9993e364706816aba3e25717850c26c9cd0d89d");
    // Left empty: the job follows the global limit and checks nothing.
    ASSERT_EQ(core->OrderOf(Run("http://127.0.0.1:9/f.zip")), 1);
    EXPECT_FALSE(store->HasKey("http://127.0.0.1:9/f.zip", job_key::LIMITRATE));
    EXPECT_FALSE(store->HasKey("http://127.0.0.1:9/f.zip", job_key::CHECKSUM));
    // What is no rate or no digest keeps the dialog open with the box to mend.
    for (auto [box, text] : {std::pair{0, "fast"}, std::pair{1, "sha256=12"}}) {
        auto dlg = std::make_unique<CAddJobDlg>(core->settings(), core.get(), *prompt);
        dlg->PresetFromSettings();
        dlg->InitDialog();
        (box == 0 ? dlg->limitRateBox() : dlg->checksumBox())->setText(text);
        EXPECT_FALSE(dlg->TakeOver()) << text;
    }
}

// Every text a dialog's widgets show, for what must never appear in one.
QString AllTexts(QWidget& w) {
    QString all;
    for (auto* box : w.findChildren<QLineEdit*>()) all += box->text() + "\n";
    for (auto* label : w.findChildren<QLabel*>()) all += label->text() + "\n";
    for (auto* button : w.findChildren<QPushButton*>()) all += button->text() + "\n";
    return all;
}

TEST_F(NewJobCommandTest, ACaughtLinksCookiesAreCountedNeverShownAndCanBeDropped) {
    Start();
    QGuiApplication::clipboard()->setText("");
    const JobRequest session{.cookie = "sid=s3cr3t-v4lue; theme=dark", .referer = "http://127.0.0.1:9/page", .userAgent = "Browser/1"};
    for (bool drop : {false, true}) {
        const std::string url = drop ? "http://127.0.0.1:9/dropped.zip" : "http://127.0.0.1:9/kept.zip";
        core->SetPendingUrl(url, "from the browser", session);
        QString shown;
        bool visible = false;
        JobId row = RunNewJobCommand(*core, *prompt, nullptr, [&](CAddJobDlg& d) {
            d.InitDialog();
            d.show();
            visible = d.sessionLabel()->isVisible();
            shown = AllTexts(d);
            if (drop) d.dropSessionButton()->click();
            EXPECT_EQ(d.sessionLabel()->isVisible(), !drop);
            d.accept();
            return d.result();
        });
        ASSERT_FALSE(row.empty());
        EXPECT_TRUE(visible);
        EXPECT_TRUE(shown.contains("Cookies from the browser: 2")) << shown.toStdString();
        EXPECT_FALSE(shown.contains("s3cr3t")) << shown.toStdString();
        EXPECT_EQ(store->GetProfileString(url, job_key::COOKIE, ""), drop ? "" : session.cookie);
        EXPECT_EQ(store->GetProfileString(url, job_key::REFERER, ""), session.referer);
    }
    // A job without cookies says nothing of them.
    auto dlg = std::make_unique<CAddJobDlg>(core->settings(), core.get(), *prompt);
    dlg->InitDialog();
    dlg->show();
    EXPECT_FALSE(dlg->sessionLabel()->isVisible());
}

}  // namespace
}  // namespace qb::test
