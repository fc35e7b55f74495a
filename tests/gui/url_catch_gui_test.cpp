// URLs that arrive without typing: the clipboard, the instance channel (and pelloch over it), the
// drop window.
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QMimeData>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/job_name.h"
#include <QHelpEvent>
#include <QToolTip>

#include "gui_fixture.h"
#include "platform/instance_channel.h"
#include "platform/profile_lock.h"
#include "shell/clipboard_watcher.h"
#include "shell/drop_window.h"

extern char** environ;

namespace qb::test {
namespace {

class UrlCatchTest : public GuiTest {
protected:
    // Runs the modal dialogs that a caught URL may open to their end (answered with Cancel), so a
    // test never waits on one.
    void CloseModalsSoon() {
        auto* closer = new QTimer(frame.get());
        QObject::connect(closer, &QTimer::timeout, closer, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        closer->start(20);
    }
    bool HasRowWithUrl(const std::string& url) {
        for (int r = 0; r < core->JobCount(); ++r)
            if (FormatJobCell(core->StatAt(r), ColUrl) == url) return true;
        return false;
    }
};

TEST_F(UrlCatchTest, ClipboardCatchesFileUrlsOnce) {
    Start();
    QClipboard* clipboard = QGuiApplication::clipboard();
    auto copy = [&](const std::string& text) {
        clipboard->setText(QString::fromStdString(text));
        QApplication::processEvents();
    };
    copy("http://h.example/a.zip");
    ASSERT_EQ(core->JobCount(), 1);
    copy("http://h.example/a.zip");  // already in the list
    EXPECT_EQ(core->JobCount(), 1);
    copy("HTTP://H.EXAMPLE/SONG.MP3");
    EXPECT_EQ(core->JobCount(), 2);
    for (const char* ignored : {"http://h.example/page.html", "http://h.example/b.zip ", "www.example/c.zip",
                                "see http://h.example/d.zip"})
        copy(ignored);
    EXPECT_EQ(core->JobCount(), 2);
    // HTML added to the list makes a page caught.
    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.MYCLIPFILE += " HTML"; });
    copy("http://h.example/page.html");
    EXPECT_EQ(core->JobCount(), 3);

    // The switch turns catching off and is written at once.
    frame->action(ID_CATCHCLIP)->trigger();
    EXPECT_FALSE(frame->action(ID_CATCHCLIP)->isChecked());
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::MYCLIP, 1), 0u);
    copy("http://h.example/e.zip");
    EXPECT_EQ(core->JobCount(), 3);
    frame->action(ID_CATCHIE)->trigger();
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::MYIE, 1), 0u);
}

TEST_F(UrlCatchTest, DisplayNewOpensTheDialogWithTheUrl) {
    store->WriteProfileInt(kMainSection, main_key::DISPLAYNEW, 1);
    Start();
    std::string url, comment;
    ASSERT_TRUE(frame->clipboardWatcher()->OnClipboardText("ftp://h.example/pub/x.tar"));
    ASSERT_TRUE(core->TakePendingUrl(url, comment));
    EXPECT_EQ(url, "ftp://h.example/pub/x.tar");
    EXPECT_EQ(core->JobCount(), 0);
    CloseModalsSoon();
    QApplication::processEvents();
}

TEST_F(UrlCatchTest, ChannelHandsOverOneJobAndAPagesLinks) {
    Start();
    QSignalSpy spy(frame.get(), &CMainFrame::addUrlsRequested);
    frame->HandleChannelMessage({kChannelAddJob, 0, {"http://h.example/page", "from the browser"}});
    ASSERT_EQ(core->JobCount(), 1);  // no suffix check: the sender chose the URL
    EXPECT_EQ(FormatJobCell(core->StatAt(0), ColComment), "from the browser");
    // A URL with a line break never becomes a job.
    frame->HandleChannelMessage({kChannelAddJob, 0, {"http://h.example/x\r\nHost: y", ""}});
    EXPECT_EQ(core->JobCount(), 1);

    for (const char* s : {"http://h.example/", "http://h.example/1.zip", "one", "http://h.example/2\n.zip", "two"})
        frame->HandleChannelMessage({kChannelAddJobs, 0, {s}});
    frame->HandleChannelMessage({kChannelAddJobs, -1, {}});
    frame->HandleChannelMessage({kChannelAddJobs, -1, {}});
    ASSERT_EQ(spy.count(), 2);
    // The link with a line break is left out with its comment.
    EXPECT_EQ(spy[0][0].toStringList(), QStringList({"http://h.example/", "http://h.example/1.zip", "one"}));
    EXPECT_TRUE(spy[1][0].toStringList().isEmpty());
    EXPECT_TRUE(frame->pendingUrlList().isEmpty());
    // The links go on to the Add URLs dialog; it is closed unanswered.
    CloseModalsSoon();
    QApplication::processEvents();
}

TEST_F(UrlCatchTest, DropWindowFirstAppearsInTheBottomRightCornerOfTheFreeArea) {
    Start();
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    // Never placed before, and placed on a larger screen: both start in the corner.
    for (bool fromLargerScreen : {false, true}) {
        if (fromLargerScreen) {
            store->WriteProfileInt(kMainSection, main_key::DROPX, 100000);
            store->WriteProfileInt(kMainSection, main_key::DROPY, 5);
        }
        frame->action(ID_DROPWINDOW)->trigger();
        CDropWnd* w = frame->dropWindow();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->frameGeometry().bottomRight(), free.bottomRight()) << fromLargerScreen;
        frame->action(ID_DROPWINDOW)->trigger();
    }
}

// The drop window never is the active one, so its tooltip must not wait for a click; it puts
// each job on a line, also jobs not started whose progress is still empty.
TEST_F(UrlCatchTest, DropWindowTooltipShowsWithoutAClickAJobALine) {
    StoreJob("http://h.example/half.bin", 1000, 500, 3);
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    Start();
    for (const char* url : {"http://h.example/new1.bin", "http://h.example/new2.bin"})
        frame->HandleChannelMessage({kChannelAddJob, 0, {url, ""}});
    ASSERT_EQ(core->JobCount(), 3);
    ASSERT_TRUE(FormatJobCell(core->StatAt(1), ColProgress).empty());
    frame->action(ID_DROPWINDOW)->trigger();
    CDropWnd* w = frame->dropWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->testAttribute(Qt::WA_AlwaysShowToolTips));
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &help);
    const QStringList lines = QToolTip::text().split('\n');
    ASSERT_EQ(lines.size(), 3) << QToolTip::text().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].startsWith(QString::fromStdString(core->StatAt(i).localFile))) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QString::fromStdString(FormatJobCell(core->StatAt(0), ColProgress))));
    QToolTip::hideText();
    frame->action(ID_DROPWINDOW)->trigger();
}

TEST_F(UrlCatchTest, DropWindowTakesUriListsAndKeepsItsPlace) {
    store->WriteProfileInt(kMainSection, main_key::DROPX, 20);
    store->WriteProfileInt(kMainSection, main_key::DROPY, 30);
    Start();
    frame->action(ID_DROPWINDOW)->trigger();
    CDropWnd* w = frame->dropWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(frame->action(ID_DROPWINDOW)->isChecked());
    EXPECT_EQ(w->pos(), QPoint(20, 30));

    auto drop = [&](QMimeData& mime) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent ev(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &ev);
        }
        return accepted;
    };
    QMimeData link;
    link.setUrls({QUrl("http://h.example/dropped.bin")});
    EXPECT_TRUE(drop(link));
    ASSERT_TRUE(HasRowWithUrl("http://h.example/dropped.bin"));
    EXPECT_EQ(w->iconId(), 174);
    w->Animate();
    EXPECT_EQ(w->iconId(), 175);
    w->Animate();
    EXPECT_EQ(w->iconId(), 172);
    w->Animate();
    EXPECT_EQ(w->iconId(), 173);

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/tmp/a.zip")});
    QMimeData words;
    words.setText("not a link");
    EXPECT_FALSE(drop(file));
    EXPECT_FALSE(drop(words));
    EXPECT_EQ(core->JobCount(), 1);
    EXPECT_TRUE(w->TooltipText().startsWith(QString::fromStdString(FormatJobCell(core->StatAt(0), ColLocalFile))));

    w->move(37, 41);
    frame->action(ID_DROPWINDOW)->trigger();
    EXPECT_EQ(frame->dropWindow(), nullptr);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::DROPX, 0), 37u);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::DROPY, 0), 41u);
}

// quillaby and pelloch as the user runs them: separate processes on one profile's channel.
class PellochTest : public FixtureTest {
protected:
    PellochTest() {
        // No first-start dialogs in the way of the tests.
        store->WriteProfileInt(kMainSection, main_key::NOSELECTLAN, 1);
        store->WriteProfileInt("Tip", tip_key::StartUp, 1);
        store->WriteProfileString(kMainSection, main_key::PATH, sandbox.path());
        store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
        store->WriteProfileInt(kMainSection, main_key::NOASK, 1);
    }
    ~PellochTest() override {
        // Ends the quillaby of the profile, whoever started it.
        std::string holder;
        if (!ProfileLock::TryAcquire(profileDir(), &holder)) {
            pid_t pid = static_cast<pid_t>(std::atoi(holder.c_str()));
            if (pid > 0) ::kill(pid, SIGKILL);
        }
        if (quillaby_ > 0) ::waitpid(quillaby_, nullptr, 0);
    }
    static int Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        // pelloch waits for a freshly started quillaby at most about 30 seconds.
        bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(60));
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void StartQuillaby() {
        std::vector<std::string> args{QUILLABY_BUILD_DIR "/quillaby", "--profile", profileDir()};
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&quillaby_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        ASSERT_TRUE(waitFor([&] { return InstanceRunning(profileDir()); }, std::chrono::seconds(30)));
    }
    bool JobArrives(const std::string& url) {
        return waitFor([&] {
            ReopenStore();
            return store->GetProfileString(kMainSection, main_key::ALLFILE, "").find(url + "\n") != std::string::npos;
        }, std::chrono::seconds(40));
    }
    const std::string pelloch = QUILLABY_BUILD_DIR "/pelloch";
    pid_t quillaby_ = -1;
};

TEST_F(PellochTest, AddjobAndAddjobsReachTheRunningQuillaby) {
    StartQuillaby();
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/one.iso", "a comment"}), 0);
    ASSERT_TRUE(JobArrives("http://h.example/one.iso"));
    EXPECT_EQ(store->GetProfileString("http://h.example/one.iso", job_key::COMMENT, ""), "a comment");
    // A page's links go to the Add URLs dialog's hand-over; quillaby keeps running.
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjobs", "http://h.example/", "http://h.example/2.zip", "two"}), 0);
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/three.iso"}), 0);
    EXPECT_TRUE(JobArrives("http://h.example/three.iso"));
}

TEST_F(PellochTest, AddjobStartsQuillabyWhenNothingAnswers) {
    ASSERT_FALSE(InstanceRunning(profileDir()));
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/started.iso", ""}), 0);
    EXPECT_TRUE(JobArrives("http://h.example/started.iso"));
    EXPECT_TRUE(InstanceRunning(profileDir()));
}

// With no display there is no program to start: pelloch queues the job in the profile as the
// browser's native host does, says so, and fails only when neither could take it.
TEST_F(PellochTest, AddjobWithNoProgramQueuesInTheProfile) {
    struct Unset {
        std::vector<std::pair<std::string, std::string>> saved;
        Unset() {
            for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
                if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
                ::unsetenv(name);
            }
        }
        ~Unset() {
            for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
        }
    } const noDisplay;
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/later.iso", "for later"}), 0);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://h.example/later.iso\n");
    EXPECT_EQ(store->GetProfileInt("http://h.example/later.iso", job_key::QUEUED, 0), 1u);
    EXPECT_EQ(store->GetProfileString("http://h.example/later.iso", job_key::COMMENT, ""), "for later");
    // Again: the job is listed already, nothing is added.
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/later.iso"}), 0);
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjobs", "http://h.example/", "http://h.example/p.zip", "p"}), 0);
    ReopenStore();
    EXPECT_EQ(store->GetProfileString(kMainSection, main_key::ALLFILE, ""), "http://h.example/later.iso\nhttp://h.example/p.zip\n");
    // Held by another process and no program to take it: a failure, not a silent success.
    std::string holder;
    auto hold = ProfileLock::TryAcquire(profileDir(), &holder);
    ASSERT_TRUE(hold);
    EXPECT_EQ(Run({pelloch, "--profile", profileDir(), "addjob", "http://h.example/lost.iso"}), 1);
}

}  // namespace
}  // namespace qb::test
