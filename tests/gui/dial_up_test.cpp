// The dial dialog, the dial commands and the countdowns, against python3-dbusmock's
// NetworkManager template on a private system bus.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <sstream>

#include "engine/network_dial_up.h"
#include "gui_fixture.h"
#include "options/dial_dlg.h"
#include "options/options_pages.h"
#include "options/options_sheet.h"
#include "servers/dbus_mock.h"
#include "servers/server_start.h"
#include "shell/countdown_dlg.h"

namespace qb::test {
namespace {

// Drives the dial and hang-up dialogs, the dial commands of the main window, the options page for
// dialling and the two countdown dialogs. A test first puts the mock into the state it needs
// through Python snippets, then acts on a dialog or command and checks the result in the dialog,
// the store or the mock's call log. Mock state must be set up before the step that depends on it,
// as an override stays for the rest of the test. This string is the common head of those snippets,
// giving them the proxies nm, settings and manager.
const char* const kNm = R"(
NM = 'org.freedesktop.NetworkManager'
nm = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager'), 'org.freedesktop.DBus.Mock')
settings = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager/Settings'), NM + '.Settings')
manager = dbus.Interface(bus.get_object(NM, '/org/freedesktop/NetworkManager'), NM)
)";

// Runs the dialog's own events until it has ended; false when it did not within the bound.
bool RunToEnd(QDialog& dlg, std::chrono::seconds bound = std::chrono::seconds(20)) {
    // A flag of its own is needed because QDialog::result() is already 0, the value of Rejected,
    // before the dialog has ended. It is connected before show() so that an early end is not
    // missed.
    bool ended = false;
    QObject::connect(&dlg, &QDialog::finished, [&] { ended = true; });
    dlg.show();
    // The dialog is shown with show(), not exec(), so it has no loop of its own; it advances only
    // because the predicate processes events each time it is polled.
    return waitFor([&] {
        QCoreApplication::processEvents();
        return ended;
    }, bound);
}

class DialUpGuiTest : public GuiTest {
protected:
    void SetUp() override {
        bus = MockSystemBus::Start(sandbox);
        // Leaves bus null when the mock could not start, which is why the tests begin with
        // QB_REQUIRE_SERVER(bus) before they touch it.
        if (!bus) return;
        ASSERT_TRUE(bus->AddTemplate("networkmanager", "org.freedesktop.NetworkManager"));
        // The PPPoE connection with the id 163 is the line the tests dial by name.
        ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
nm.AddEthernetDevice('mock_Ethernet1', 'eth0', 30)
settings.AddConnection({'connection': {'id': '163', 'type': 'pppoe'}})
)"));
    }
    // Replaces the mock's ActivateConnection with one that raises, so later dials are refused with
    // this text. Nothing here restores the old method, so a test that also needs a successful dial
    // makes it before calling this.
    void Busy() {
        ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
nm.AddMethod(NM, 'ActivateConnection', 'ooo', 'o',
             'raise dbus.exceptions.DBusException("The line is busy", name="org.freedesktop.NetworkManager.Failed")')
)"));
    }
    std::unique_ptr<MockSystemBus> bus;
};

TEST_F(DialUpGuiTest, EveryTryFailsWithPausesBetween) {
    QB_REQUIRE_SERVER(bus);
    Busy();
    NetworkDialUp d;
    CDialDlg dlg(d, "163", "user", "pw", 3, 1);
    ASSERT_TRUE(RunToEnd(dlg));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.errorText, "The line is busy");
    EXPECT_TRUE(dlg.handle.empty());
    const QStringList pause = {"Hanging up", "Disconnected", "Waiting to dial... (1)", "Waiting to dial... (0)"};
    // The number in "Dialing" counts the tries left, and the pause comes only between tries. With
    // 3 tries that gives 5 + 5 + 3 = 13 entries: the last try hangs up and ends without waiting.
    QStringList expected = QStringList{"Dialing (3)"} + pause + QStringList{"Dialing (2)"} + pause +
                           QStringList{"Dialing (1)", "Hanging up", "Disconnected"};
    EXPECT_EQ(dlg.statusHistory(), expected);
}

TEST_F(DialUpGuiTest, DialThenHangUpAndCancelInAPause) {
    QB_REQUIRE_SERVER(bus);
    NetworkDialUp d;
    CDialDlg dial(d, "163", "user", "pw", 1, 5);
    ASSERT_TRUE(RunToEnd(dial));
    EXPECT_EQ(dial.result(), QDialog::Accepted);
    ASSERT_FALSE(dial.handle.empty());
    EXPECT_EQ(dial.statusText(), "Opening conection");

    // Built from a handle, the dialog hangs up instead of dialling. It ends with Rejected even
    // though the hang-up worked, so the status history is what tells success here.
    CDialDlg hangup(d, dial.handle);
    ASSERT_TRUE(RunToEnd(hangup));
    EXPECT_EQ(hangup.result(), QDialog::Rejected);
    EXPECT_EQ(hangup.statusHistory(), (QStringList{"Hanging up", "Disconnected"}));
    uint32_t state = 0;
    int error = 0;
    std::string text;
    // Asks the dialler itself, so the line is known to be gone and not merely reported so by the
    // dialog.
    EXPECT_EQ(d.ConnectStatus(dial.handle, state, error, text), kDialInvalidHandle);

    Busy();
    // Two tries are the fewest that give a pause to cancel in, and a wait of 5 leaves time to
    // catch it.
    CDialDlg retry(d, "163", "user", "pw", 2, 5);
    bool ended = false;
    QObject::connect(&retry, &QDialog::finished, [&] { ended = true; });
    retry.show();
    ASSERT_TRUE(waitFor([&] {
        QCoreApplication::processEvents();
        return retry.statusText().startsWith("Waiting to dial");
    }, std::chrono::seconds(20)));
    // No events are processed between the click and the check of ended, so the dialog has to
    // finish within the click itself.
    retry.findChild<QPushButton*>("IDCANCEL")->click();
    EXPECT_TRUE(ended) << "a cancel in a pause ends the dialog at once";
    EXPECT_EQ(retry.result(), QDialog::Rejected);
}

TEST_F(DialUpGuiTest, ALineMadeElsewhereIsAdoptedAndTheTogglesWriteAtOnce) {
    QB_REQUIRE_SERVER(bus);
    // The line is brought up through the mock before Start(), so the program finds a connection it
    // did not dial. Index 0 is the only connection SetUp added.
    ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
manager.ActivateConnection(settings.ListConnections()[0], '/', '/')
)"));
    Start();
    EXPECT_TRUE(core->dialUp().Available());
    EXPECT_TRUE(Enabled(ID_HANGUP));
    EXPECT_FALSE(Enabled(ID_DIAL));
    EXPECT_TRUE(Enabled(ID_AUTODIAL));
    frame->action(ID_AUTODIAL)->trigger();
    frame->action(ID_AUTOSHUTDOWN)->trigger();
    // The default passed is the opposite of the value expected, here and below, so a key that was
    // not written fails the check too.
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::USEAUTODIAL, 0), 1u);
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::AUTOSHUTDOWN, 0), 1u);
    EXPECT_TRUE(frame->action(ID_AUTODIAL)->isChecked());
    frame->action(ID_AUTOSHUTDOWN)->trigger();
    EXPECT_EQ(store->GetProfileInt("MAIN", main_key::AUTOSHUTDOWN, 1), 0u);
}

// DIALTIME long past (the default's 2010) must not hang a line up two seconds after the start:
// the tick's hang-up comes with the countdown, and a cancelled one is not asked again for that
// line and time; a new time asks again.
TEST_F(DialUpGuiTest, TheTimedHangUpCountsDownFirstAndACancelHolds) {
    QB_REQUIRE_SERVER(bus);
    ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
manager.ActivateConnection(settings.ListConnections()[0], '/', '/')
)"));
    store->WriteProfileInt(kMainSection, main_key::USEAUTOHANGUP, 1);
    Start();
    // Every countdown that opens is cancelled at once.
    int countdowns = 0;
    QTimer cancel;
    cancel.setInterval(20);
    // Fires inside the countdown's own event loop, where the test's code is held up, and answers
    // the dialog from there.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<CHangupCountdownDlg*>(QApplication::activeModalWidget())) {
            ++countdowns;
            dlg->done(QDialog::Rejected);
        }
    });
    cancel.start();
    // Runs one scheduler pass by hand. The wait must stay longer than the 20 ms of the cancel
    // timer so that a countdown can open and be cancelled within it.
    auto tick = [&] {
        core->OnSchedulerTick();
        core->ProcessMessages();
        QTest::qWait(50);  // the posted command, and any countdown's own loop
    };
    tick();
    ASSERT_TRUE(core->dialUp().Connected());
    EXPECT_EQ(countdowns, 1);
    tick();
    tick();
    EXPECT_EQ(countdowns, 1);
    EXPECT_TRUE(core->dialUp().Connected());
    // Still a past time, but a different one, so the cancel given for the old time no longer
    // applies. LoadSettings() makes the core read it from the store.
    store->WriteProfileString(kMainSection, main_key::DIALTIME, "2011-1-1-0-0-0");
    core->LoadSettings();
    tick();
    EXPECT_EQ(countdowns, 2);
    EXPECT_TRUE(core->dialUp().Connected());
}

// The method calls of the mock's log, each with its time in seconds: "ActivateConnection" and
// the object path of its first argument, "DeactivateConnection" with the active connection.
struct NmCall {
    double at;
    std::string method, argument;
};
// Returns the calls in log order. A line that does not start with a number fails the first read,
// leaves the method empty and is dropped. Skipping "raised:" makes a refused dial count once.
std::vector<NmCall> NmCalls(const std::string& log) {
    std::vector<NmCall> calls;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        NmCall c;
        words >> c.at >> c.method >> c.argument;
        // A call that raised is logged a second time, as "raised:".
        if ((c.method == "ActivateConnection" || c.method == "DeactivateConnection") && c.argument != "raised:")
            calls.push_back(c);
    }
    return calls;
}

// The Dial page over NetworkManager: its connections listed, Test dials the chosen one, holds the
// line about a second and hangs it up; a refused dial shows the dial dialog's error text.
TEST_F(DialUpGuiTest, TheDialPageTestsTheChosenConnection) {
    QB_REQUIRE_SERVER(bus);
    ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
settings.AddConnection({'connection': {'id': 'Zeta', 'type': 'pppoe'}})
)"));
    store->WriteProfileString(kMainSection, main_key::DIAL, "Zeta");
    Start();
    OptionsSheet sheet(*core, *store, *prompt);
    ASSERT_TRUE(sheet.sheet().SetActivePage(5));
    auto* page = sheet.page<mydial>();
    ASSERT_TRUE(page->testButton()->isEnabled());
    ASSERT_EQ(page->entryList()->count(), 2);
    EXPECT_EQ(page->entryList()->itemText(0), "163");
    EXPECT_EQ(page->entryList()->currentText(), "Zeta");
    page->entryList()->setCurrentIndex(0);
    // Qt emits activated only for a user's choice, not for setCurrentIndex(), so the test emits it
    // to have the page take over the new entry.
    emit page->entryList()->activated(0);
    EXPECT_EQ(sheet.fields().DIAL, "163");

    std::string paths;
    // The log names a connection by object path, not by id, so the path of 163 is looked up here.
    // The output is read back as pairs of words, which works because neither id contains a space.
    ASSERT_TRUE(bus->Python(std::string(kNm) + R"(
for c in settings.ListConnections():
    s = dbus.Interface(bus.get_object(NM, c), NM + '.Settings.Connection').GetSettings()
    print(s['connection']['id'], c)
)", &paths));
    std::string path163;
    std::istringstream lines(paths);
    for (std::string id, path; lines >> id >> path;)
        if (id == "163") path163 = path;
    ASSERT_FALSE(path163.empty()) << paths;

    page->testButton()->click();
    std::vector<NmCall> calls = NmCalls(ReadFile(bus->logPath("networkmanager")));
    ASSERT_EQ(calls.size(), 2u) << ReadFile(bus->logPath("networkmanager"));
    EXPECT_EQ(calls[0].method, "ActivateConnection");
    // The log writes the path in double quotes and NmCalls() keeps them.
    EXPECT_EQ(calls[0].argument, "\"" + path163 + "\"");
    EXPECT_EQ(calls[1].method, "DeactivateConnection");
    EXPECT_GE(calls[1].at - calls[0].at, 0.9) << "the line is held for a second before the hang-up";
    EXPECT_EQ(prompt->lastMessage, "");
    // A fresh object knows nothing of the page's dial, so it would find a line only if the mock
    // still had one active.
    NetworkDialUp d;
    d.AdoptConnection();
    EXPECT_FALSE(d.Connected()) << "the test leaves no line up";

    // A refused dial is tried DIALNUM times, with the pause between, before its error is shown.
    Busy();
    auto* tries = page->findChild<QLineEdit*>("1003");
    ASSERT_NE(tries, nullptr);
    tries->setText("2");
    page->testButton()->click();
    EXPECT_EQ(prompt->lastMessage, "The line is busy");
    EXPECT_EQ(prompt->lastKind, PromptKind::Error);
    calls = NmCalls(ReadFile(bus->logPath("networkmanager")));
    // The log keeps growing: the 2 calls of the first test plus 2 refused activations. No
    // DeactivateConnection follows a refused dial, as there is no active connection to name.
    ASSERT_EQ(calls.size(), 4u) << ReadFile(bus->logPath("networkmanager"));
    EXPECT_EQ(calls[2].method, "ActivateConnection");
    EXPECT_EQ(calls[3].method, "ActivateConnection");
    EXPECT_GE(calls[3].at - calls[2].at, 4.9) << "DIALWAIT is at least five seconds";
}

// Starts the bus without the NetworkManager template, so the bus is there but the service is not.
class NoNetworkManagerTest : public GuiTest {
protected:
    void SetUp() override { bus = MockSystemBus::Start(sandbox); }
    std::unique_ptr<MockSystemBus> bus;
};

TEST_F(NoNetworkManagerTest, TheDialCommandsAreOff) {
    QB_REQUIRE_SERVER(bus);
    Start();
    for (uint32_t id : {ID_DIAL, ID_HANGUP, ID_AUTODIAL, ID_AUTOHANGUP}) EXPECT_FALSE(Enabled(id)) << id;
    // The shutdown toggle does not depend on a dial-up line, so it stays enabled.
    EXPECT_TRUE(Enabled(ID_AUTOSHUTDOWN));
}

TEST(CountdownDlg, ElevenTicksEndWithOkTheButtonsAtOnce) {
    {
        CHangupCountdownDlg dlg;
        // The count starts at 10, so ten ticks bring it to 0 with the dialog still not accepted;
        // the eleventh accepts it.
        for (int i = 0; i < 10; ++i) dlg.Tick();
        EXPECT_EQ(dlg.secondsLeft(), 0);
        EXPECT_EQ(dlg.result(), 0);
        dlg.Tick();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    {
        CShutdownCountdownDlg dlg;
        dlg.show();
        dlg.findChild<QPushButton*>("IDOK")->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // The untouched count shows that the button ended the dialog, not the countdown.
        EXPECT_EQ(dlg.secondsLeft(), 10);
    }
    {
        CHangupCountdownDlg dlg;
        dlg.show();
        dlg.findChild<QPushButton*>("IDCANCEL")->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
}

TEST(CountdownDlg, EnterCancelsAndNeverStartsTheAction) {
    CShutdownCountdownDlg shutdown;
    CHangupCountdownDlg hangup;
    for (QDialog* dlg : {static_cast<QDialog*>(&shutdown), static_cast<QDialog*>(&hangup)}) {
        dlg->show();
        QApplication::setActiveWindow(dlg);
        auto* ok = dlg->findChild<QPushButton*>("IDOK");
        auto* cancel = dlg->findChild<QPushButton*>("IDCANCEL");
        EXPECT_TRUE(cancel->isDefault()) << dlg->objectName().toStdString();
        EXPECT_FALSE(ok->isDefault());
        // Even with the action button focused, Enter does not press it.
        ok->setFocus();
        // A push button with autoDefault becomes the default when it gets the focus, which would
        // let Enter start the action. With that off, the key passes on to the dialog, which
        // presses its default button, Cancel.
        EXPECT_FALSE(ok->isDefault());
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_EQ(dlg->result(), QDialog::Rejected) << dlg->objectName().toStdString();
    }
}

}  // namespace
}  // namespace qb::test
