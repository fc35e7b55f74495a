#include <QClipboard>
#include <QCloseEvent>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QTest>
#include <QToolBar>

#include <set>

#include "engine/internal/socket_totals.h"
#include <QHeaderView>
#include <QStatusBar>
#include <QTranslator>

#include "gui_fixture.h"
#include "quillaby_version.h"
#include "resources/string_table.h"
#include "shell/language.h"
#include "platform/instance_channel.h"
#include "shell/rate_histogram.h"
#include "shell/rate_text.h"

namespace qb::test {
namespace {

class MainFrameTest : public GuiTest {};

TEST_F(MainFrameTest, CloseIsRefusedWhileAJobWaits) {
    StoreJob("http://127.0.0.1:9/wait.zip", 0, -1, 0);
    Start(true);
    frame->StartTimer();
    frame->view()->selectRow(0);
    frame->action(ID_START)->trigger();
    QCloseEvent refused;
    QApplication::sendEvent(frame.get(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_EQ(prompt->lastMessage, "Can't exit. Some jobs haven't stopped!");
    EXPECT_TRUE(frame->timer()->isActive());
    EXPECT_FALSE(store->HasKey(kMainSection, ProfileKey(ColumnInfo(0).widthKey)));

    // Once the job is stopped and its end handled, the close goes through and saves the state.
    frame->action(ID_STOP)->trigger();
    ASSERT_TRUE(waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(5)));
    frame->view()->setColumnWidth(ColTotal, 91);
    frame->OnToggleBand(1);
    QCloseEvent accepted;
    QApplication::sendEvent(frame.get(), &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    EXPECT_FALSE(frame->timer()->isActive());
    EXPECT_EQ(store->GetProfileInt(kMainSection, ProfileKey(ColumnInfo(3).widthKey), 0), 91u);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::SHOWBAR, 9), 1u);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::SHOWBAR1, 9), 0u);
    EXPECT_EQ(store->GetProfileInt(kMainSection, main_key::ISTRAY, 9), 0u);
    EXPECT_TRUE(store->HasKey(kMainSection, main_key::WINDOWWIDTH));
}

// The widths kept were made for the old language's headers: after the language is changed the
// next start fits each column to its header in the new one.
TEST_F(MainFrameTest, AfterALanguageChangeTheColumnsFitTheNewHeaders) {
    Start();
    for (int c = 0; c < kJobColumnCount; ++c) frame->view()->setColumnWidth(c, 12);
    frame->ForgetColumnWidths();
    QCloseEvent e;
    QApplication::sendEvent(frame.get(), &e);
    ASSERT_TRUE(e.isAccepted());
    frame.reset();
    core.reset();
    ASSERT_TRUE(LoadLanguageModule(QStringLiteral(QUILLABY_BUILD_DIR "/language/quillaby_de.qm")));
    Start();
    QHeaderView* header = frame->view()->horizontalHeader();
    for (int c = 0; c < kJobColumnCount; ++c)
        EXPECT_GE(frame->view()->columnWidth(c), header->sectionSizeHint(c))
            << frame->view()->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    frame.reset();
    SetStringLookup({});
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

TEST_F(MainFrameTest, TrayActivationTogglesOnceAndTheFirstRestoreFromTheTrayWorks) {
    store->WriteProfileInt(kMainSection, main_key::ISTRAY, 1);
    Start();
    ASSERT_TRUE(frame->inTray());
    frame->hide();  // where a start in the tray leaves it
    frame->OnMainWindow();  // "Main window" of the tray menu, the first time
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->isMinimized());
    EXPECT_FALSE(frame->inTray());
    // A double click is a click and then the double click: the window goes to the tray once.
    frame->OnTrayActivated(false);
    frame->OnTrayActivated(true);
    EXPECT_TRUE(frame->inTray());
    EXPECT_FALSE(frame->isVisible());
    // The next double click brings it back.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    frame->OnTrayActivated(false);
    frame->OnTrayActivated(true);
    EXPECT_FALSE(frame->inTray());
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(MainFrameTest, ExitQuestionAnsweredNoKeepsTheWindow) {
    Start(false);
    QCloseEvent e;
    QApplication::sendEvent(frame.get(), &e);
    EXPECT_FALSE(e.isAccepted());
    EXPECT_EQ(prompt->asked, 1);
    EXPECT_FALSE(store->HasKey(kMainSection, ProfileKey(ColumnInfo(0).widthKey)));
}

TEST_F(MainFrameTest, StatusPanesShowTotalsAndTheLastTicksRate) {
    EXPECT_EQ(RatePaneText("Sent:", 1024, 1536), "Sent:    1024,1.5KB/S");
    EXPECT_EQ(RatePaneText("Received:", 123456789, 0), "Received:123456789,0.0KB/S");
    Start();
    g_totalReceived += 10 * 1024;
    g_totalSent += 512;
    frame->OnTimer();
    const uint64_t r = TotalReceived(), s = TotalSent();
    EXPECT_EQ(frame->receivedPane()->text().toStdString(), RatePaneText("Received:", r, 10 * 1024));
    EXPECT_EQ(frame->sentPane()->text().toStdString(), RatePaneText("Sent:", s, 512));
    frame->OnTimer();  // no traffic: unchanged totals, rate 0.0
    EXPECT_EQ(frame->receivedPane()->text().toStdString(), RatePaneText("Received:", r, 0));
    EXPECT_TRUE(frame->receivedPane()->text().endsWith(",0.0KB/S"));
}

TEST_F(MainFrameTest, BandsTogglePlacementAndMinimumWidth) {
    store->WriteProfileInt(kMainSection, main_key::SHOWBAR2, 0);
    store->WriteProfileInt(kMainSection, main_key::WINDOWX, 5000);
    store->WriteProfileInt(kMainSection, main_key::WINDOWY, 10);
    store->WriteProfileInt(kMainSection, main_key::WINDOWWIDTH, 100);
    Start();
    frame->PlaceWindow();
    EXPECT_EQ(frame->x(), 0);
    EXPECT_EQ(frame->y(), 10);
    EXPECT_EQ(frame->width(), 580);
    EXPECT_EQ(frame->minimumWidth(), 580);
    EXPECT_FALSE(frame->action(ID_HISTOGRAMBAR)->isChecked());
    EXPECT_TRUE(frame->action(ID_JOBBAR)->isChecked());
    frame->action(ID_HISTOGRAMBAR)->trigger();
    EXPECT_TRUE(frame->action(ID_HISTOGRAMBAR)->isChecked());
    frame->action(ID_JOBBAR)->trigger();
    EXPECT_FALSE(frame->action(ID_JOBBAR)->isChecked());
    // The texts, tooltips and prompts of a button.
    QAction* start = frame->action(ID_START);
    EXPECT_EQ(start->text(), "&Continue");
    EXPECT_EQ(start->toolTip(), "Start");
    EXPECT_EQ(start->statusTip(), "Start downloading");
    EXPECT_EQ(frame->action(ID_NEWJOB)->shortcut(), QKeySequence(Qt::Key_Insert));
    EXPECT_EQ(frame->action(ID_DELETE)->shortcut(), QKeySequence(Qt::Key_Delete));
    EXPECT_EQ(frame->windowTitle(), "Quillaby v" QUILLABY_VERSION);
    int separators = 0, buttons = 0;
    for (QAction* a : frame->band(0)->actions()) (a->isSeparator() ? separators : buttons)++;
    EXPECT_EQ(buttons, 14);
    EXPECT_EQ(separators, 2);
}

TEST_F(MainFrameTest, ChannelAddJobAddsOrOpensThePendingDialog) {
    Start();
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"http://127.0.0.1:9/caught.zip", "from a page"}});
    ASSERT_EQ(core->JobCount(), 1);
    EXPECT_EQ(Cell(0, ColComment), "from a page");
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"HTTP://127.0.0.1:9/caught.zip", ""}});
    EXPECT_EQ(core->JobCount(), 1);  // a known job is ignored
    frame->action(ID_STOPALL)->trigger();
    waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(5));

    core->ChangeSettingsInMemory([&](DownloadSettings& s) { s.DISPLAYNEW = 1; });
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"http://127.0.0.1:9/ask.zip", "c", "cookie", "s=1", "referer", "http://127.0.0.1:9/"}});
    std::string url, comment;
    JobRequest request;
    ASSERT_TRUE(core->TakePendingUrl(url, comment, &request));
    EXPECT_EQ(url, "http://127.0.0.1:9/ask.zip");
    EXPECT_EQ(comment, "c");
    EXPECT_EQ(request.cookie, "s=1");
    EXPECT_EQ(request.referer, "http://127.0.0.1:9/");
    // Request data with a line break in it: the whole hand-over is dropped.
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"http://127.0.0.1:9/bad.zip", "", "cookie", "s=1\r\nHost: x"}});
    EXPECT_FALSE(core->TakePendingUrl(url, comment, &request));

    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, 0, {"page"}});
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, 0, {"u1"}});
    EXPECT_EQ(frame->pendingUrlList(), QStringList({"page", "u1"}));
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJobs, -1, {}});
    EXPECT_TRUE(frame->pendingUrlList().isEmpty());
}

// A click on a link that is a job already is no silent no-op: the window says so, and a job not
// finished (here one only added) is queued again; one waiting already stays as it is.
TEST_F(MainFrameTest, AHandedOverLinkThatIsAJobAlreadyIsSaidAndQueuedAgain) {
    store->WriteProfileInt(kMainSection, main_key::ONLYADD, 1);
    Start();
    frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"http://127.0.0.1:9/known.zip", ""}});
    ASSERT_EQ(core->JobCount(), 1);
    ASSERT_EQ(core->Status(IdAt(0)), JobStatus::Ready);
    for (bool waiting : {false, true}) {
        frame->HandleChannelMessage(ChannelMessage{kChannelAddJob, 0, {"HTTP://127.0.0.1:9/known.zip", "again"}});
        EXPECT_EQ(core->JobCount(), 1);
        EXPECT_EQ(core->Status(IdAt(0)), JobStatus::Waiting);
        const QString said = frame->statusBar()->currentMessage();
        EXPECT_TRUE(said.contains("already in Quillaby's list")) << said.toStdString();
        EXPECT_EQ(said.contains("queued again"), !waiting) << said.toStdString();
    }
    frame->action(ID_STOPALL)->trigger();
    waitFor([&] { core->ProcessMessages(); return !core->AnyJob(); }, std::chrono::seconds(5));
}

TEST_F(MainFrameTest, DesktopShortcutsBesideInsAndDelAndCtrlVOpensTheClipboardsUrl) {
    Start();
    auto has = [](QAction* a, const QKeySequence& k) { return a && a->shortcuts().contains(k); };
    EXPECT_TRUE(has(frame->action(ID_NEWJOB), QKeySequence(Qt::Key_Insert)));
    EXPECT_TRUE(has(frame->action(ID_NEWJOB), QKeySequence(Qt::CTRL | Qt::Key_N)));
    EXPECT_TRUE(has(frame->action(ID_DELETE), QKeySequence(Qt::Key_Delete)));
    EXPECT_TRUE(has(frame->action(ID_APP_EXIT), QKeySequence(Qt::CTRL | Qt::Key_Q)));
    EXPECT_TRUE(has(frame->action(ID_MANUAL), QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(has(frame->action(ID_OPTIONS), QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    EXPECT_TRUE(has(frame->findChild<QAction*>("pasteUrl"), QKeySequence(Qt::CTRL | Qt::Key_V)));
    // No key is given to two commands.
    std::set<QString> keys;
    for (QAction* a : frame->findChildren<QAction*>())
        for (const QKeySequence& k : a->shortcuts()) EXPECT_TRUE(keys.insert(k.toString()).second) << k.toString().toStdString();

    // Ctrl+V in the window: the New job dialog, its URL box holding what the clipboard holds.
    QApplication::clipboard()->setText(QStringLiteral("  http://127.0.0.1:9/pasted.zip\n"));
    frame->show();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    QString shown;
    auto* reader = new QTimer(frame.get());
    QObject::connect(reader, &QTimer::timeout, reader, [&shown] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* box = w->findChild<QLineEdit*>("1000")) shown = box->text();
        w->close();
    });
    reader->start(20);
    QTest::keyClick(frame.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shown, "http://127.0.0.1:9/pasted.zip");
    EXPECT_EQ(core->JobCount(), 0);  // closed unanswered: nothing added
    reader->stop();
}

// The histogram drawn into an image, one column at a time.
class HistogramTest : public ::testing::Test {
protected:
    QImage Draw(myrate& h) {
        QImage img(h.size(), QImage::Format_RGB32);
        img.fill(Qt::green);
        QPainter p(&img);
        h.Render(p);
        return img;
    }
    static QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }
};

TEST_F(HistogramTest, BarsStandInPairsScaledToTheMaximumRate) {
    myrate h;
    h.resize(100, 24);
    h.SetValues(0x00FFFFFF, 0x000000FF, 0x00FF0000, 10);
    EXPECT_EQ(h.sampleCount(), 49);
    h.AddSample(20, 0);   // oldest: at x 3/4 after the next sample
    h.AddSample(5, 1);    // newest: x 1 (receive) and 2 (send)
    QImage img = Draw(h);
    const QRgb red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255), white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    // Border and grid lines at q = 6, 12, 18.
    EXPECT_EQ(img.pixel(0, 0), black);
    EXPECT_EQ(img.pixel(99, 23), black);
    EXPECT_EQ(img.pixel(50, 6), black);
    EXPECT_EQ(img.pixel(50, 7), white);
    // 5 KiB of 10 at height 24: from y 22 up to (not including) y 12.
    for (int y = 13; y <= 22; ++y) EXPECT_EQ(img.pixel(1, y), red) << y;
    EXPECT_EQ(img.pixel(1, 12), black);  // the grid line, not the bar
    EXPECT_EQ(img.pixel(1, 11), white);
    // 1 KiB sent: v = 2, top 22: nothing drawn.
    EXPECT_EQ(img.pixel(2, 22), white);
    // 20 KiB reaches the top.
    for (int y = 1; y <= 22; ++y) {
        if (y % 6 != 0) {
            EXPECT_EQ(img.pixel(3, y), red) << y;
        }
    }
    EXPECT_EQ(img.pixel(4, 20), white);
    h.AddSample(0, 10);
    img = Draw(h);
    EXPECT_EQ(img.pixel(1, 20), white);  // a zero sample draws nothing
    EXPECT_EQ(img.pixel(2, 1), blue);
    EXPECT_EQ(img.pixel(3, 20), red);    // the 5 moved one pair to the right
}

TEST_F(HistogramTest, ResizeStartsAgainAndZeroMaximumDrawsNothing) {
    myrate h;
    h.resize(100, 24);
    h.SetValues(0x00FFFFFF, 0x000000FF, 0x00FF0000, 10);
    h.AddSample(10, 10);
    h.resize(140, 24);
    EXPECT_EQ(h.sampleCount(), 69);
    QImage img = Draw(h);
    EXPECT_EQ(img.pixel(1, 20), qRgb(255, 255, 255));
    h.SetValues(0x00FFFFFF, 0x000000FF, 0x00FF0000, 0);
    h.AddSample(10, 10);
    img = Draw(h);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 255, 0));  // untouched
    EXPECT_EQ(img.pixel(1, 20), qRgb(0, 255, 0));
}

TEST_F(MainFrameTest, TickFeedsTheHistogramInKiB) {
    store->WriteProfileInt(kMainSection, main_key::BACKCOLOR, 0x00FFFFFF);
    Start();
    frame->histogram()->resize(100, 24);
    g_totalReceived += 1023;  // less than 1 KiB: 0
    frame->OnTimer();
    g_totalReceived += 10 * 1024;
    frame->OnTimer();
    QImage img(100, 24, QImage::Format_RGB32);
    QPainter p(&img);
    frame->histogram()->Render(p);
    p.end();
    EXPECT_EQ(img.pixel(1, 20), qRgb(255, 0, 0));  // newest: 10 KiB, full height
    EXPECT_EQ(img.pixel(3, 20), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace qb::test
