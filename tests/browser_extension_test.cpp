// The WebExtension in a real headless Chromium: loaded unpacked, it starts the built pelloch as
// its native-messaging host, which hands the links over to a channel the test listens on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

#include "browserhelper/extension_ids.h"
#include "engine/job_request.h"
#include "engine/settings.h"
#include "fixture.h"
#include "job_runner.h"
#include "platform/instance_channel.h"
#include "servers/headless_chromium.h"
#include "servers/headless_firefox.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

using pelloch::JsonQuote;
using pelloch::JsonValue;

class BrowserExtensionTest : public FixtureTest {
protected:
    // Evaluates `expression` in `session` until it yields `want` (as JSON text of a string or bool).
    bool EvaluateUntil(const std::string& session, const std::string& expression, const std::string& want,
                       std::string& last) {
        return waitFor([&] {
            JsonValue v;
            std::string error;
            if (!browser->Evaluate(session, expression, v, error)) {
                last = error;
            } else {
                last = v.type == JsonValue::String ? v.text : v.type == JsonValue::Bool ? (v.boolean ? "true" : "false") : "?";
                if (last == want) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return false;
        }, std::chrono::seconds(20));
    }

    // Collects what arrives on the channel until a message of `kind` (and for addjobs its end
    // marker) came, or 20 s passed.
    std::vector<ChannelMessage> Receive(uint32_t kind, std::chrono::milliseconds within = std::chrono::seconds(20)) {
        std::vector<ChannelMessage> got;
        waitFor([&] {
            for (auto& m : channel->AcceptMessages(500)) got.push_back(std::move(m));
            for (const auto& m : got)
                if (m.kind == kind && (kind != kChannelAddJobs || m.param == -1)) return true;
            return false;
        }, within);
        return got;
    }


    // Starts Chromium with the extension on `page`, the host pointed at the test's profile with
    // `env` besides; attaches to the extension's worker and the page's tab.
    void StartBrowser(const std::string& page, std::vector<std::string> env = {}) {
        const std::string origin = std::string("chrome-extension://") + pelloch::kChromiumExtensionId + "/";
        ChromiumOptions options;
        options.extensionDir = std::string(QUILLABY_SOURCE_DIR) + "/browserhelper/extension";
        options.startUrl = page;
        // The host finds the test's profile through the environment the browser passes on.
        env.push_back("QUILLABY_PROFILE=" + profileDir());
        options.extraEnv = env;
        options.nativeHosts = {{pelloch::kNativeHostName,
                                std::string("{\"name\":") + JsonQuote(pelloch::kNativeHostName) +
                                    ",\"description\":\"test\",\"path\":" + JsonQuote(QUILLABY_PELLOCH_PATH) +
                                    ",\"type\":\"stdio\",\"allowed_origins\":[" + JsonQuote(origin) + "]}"}};
        browser = HeadlessChromium::Start(sandbox, options);
        if (!browser) return;
        // The id Chromium derived from the manifest's key is the one the host manifests name.
        worker = browser->AttachTo("service_worker", origin, std::chrono::seconds(20));
        ASSERT_FALSE(worker.empty()) << browser->log();
        std::string last;
        ASSERT_TRUE(EvaluateUntil(worker, "typeof quillabySend", "function", last)) << last << browser->log();
        // The host's settings message on connect reached the extension's storage.
        ASSERT_TRUE(EvaluateUntil(worker, "new Promise(r => chrome.storage.local.get(null, s => r(s.catchClicks + ' ' + s.types)))",
                                  "true ISO", last))
            << last << browser->log();
        tab = browser->AttachTo("page", page, std::chrono::seconds(20));
        ASSERT_FALSE(tab.empty()) << browser->log();
        ASSERT_TRUE(EvaluateUntil(tab, "document.readyState", "complete", last)) << last;
    }

    // A real left click on the link at the page's top left, made again (the page loaded anew)
    // until `done` says it was caught. On a busy machine a click can go uncaught: the start page
    // may load before the extension's content script is registered, and the script reads its
    // settings from the extension's storage asynchronously; a click before that is a plain click
    // on a download link.
    void ClickUntil(const std::string& page, const std::function<bool()>& done) {
        JsonValue ignored;
        std::string error, last;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Loaded anew before another try: a page loaded before the extension came up has no
            // content script, and a download leaves the address as it was.
            if (attempt > 0) {
                ASSERT_TRUE(browser->Call("Page.navigate", "{\"url\":" + JsonQuote(page) + "}", tab, ignored, error)) << error;
                ASSERT_TRUE(EvaluateUntil(tab, "location.href + ' ' + document.readyState", page + " complete", last)) << last;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300 * (attempt + 1)));
            for (const char* type : {"mousePressed", "mouseReleased"})
                ASSERT_TRUE(browser->Call("Input.dispatchMouseEvent",
                                          std::string("{\"type\":\"") + type + "\",\"x\":100,\"y\":30,\"button\":\"left\",\"clickCount\":1}",
                                          tab, ignored, error))
                    << error;
            if (done()) return;
        }
    }

    // The page of the session test: served by /page/, which sets the session cookie; its link
    // goes to /session/, which answers 403 without that cookie and the page as referer.
    std::string SessionPage(NginxServer& nginx) {
        WriteFile(nginx.root() + "/links.html",
                  "<!doctype html><html><head><title>Links</title></head><body style=\"margin:0\">\n"
                  "<a id=\"disc\" href=\"../session/disc.iso?mirror=2\" style=\"display:block;width:300px;height:60px\">The disc\n"
                  "  image</a>\n"
                  "<a href=\"notes.txt\">Notes</a>\n"
                  "<a href=\"../session/disc.iso?mirror=2\">again</a>\n"
                  "<a href=\"javascript:void(0)\">nothing</a>\n"
                  "</body></html>\n");
        disc = RandomBytes(700 * 1024 + 3, 9);
        WriteFile(nginx.root() + "/disc.iso", disc);
        return nginx.url("/page/links.html");
    }

    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<HeadlessChromium> browser;
    std::string worker, tab, disc;
};

TEST_F(BrowserExtensionTest, ClickedAndCollectedLinksReachTheChannelWithTheBrowsersSession) {
    // Only ISO is caught, which the extension learns from the host: its own default would not.
    store->WriteProfileInt(kMainSection, main_key::MYIE, 1);
    store->WriteProfileString(kMainSection, main_key::MYIEFILE, "ISO");
    ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);

    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string page = SessionPage(*nginx);
    const std::string discUrl = nginx->url("/session/disc.iso?mirror=2");

    StartBrowser(page);
    QB_REQUIRE_SERVER(browser);
    if (HasFatalFailure()) return;
    std::string last, error;
    JsonValue ignored;
    std::vector<ChannelMessage> got;
    ClickUntil(page, [&] {
        got = Receive(kChannelAddJob, std::chrono::seconds(5));
        return !got.empty();
    });
    if (got.empty()) {
        JsonValue state, where, settings;
        browser->Evaluate(worker, "JSON.stringify([...unanswered.entries()])", state, error);
        browser->Evaluate(tab, "location.href", where, error);
        browser->Evaluate(worker, "new Promise(r => chrome.storage.local.get(null, s => r(JSON.stringify(s))))", settings, error);
        FAIL() << "no hand-over; waiting: " << state.text << "; page: " << where.text << "; settings: " << settings.text << "\n" << browser->log();
    }
    EXPECT_EQ(got[0].kind, kChannelAddJob);
    ASSERT_GE(got[0].strings.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(got[0].strings.begin(), got[0].strings.begin() + 2),
              (std::vector<std::string>{discUrl, "The disc image"}));
    ASSERT_TRUE(EvaluateUntil(tab, "location.href", page, last)) << "the click was not caught: " << last;
    // The browser's session came along: the page's own cookie, the page as referer, its agent.
    JobRequest session;
    ASSERT_TRUE(RequestFromChannelStrings(got[0].strings, 2, session, error)) << error;
    EXPECT_EQ(session.cookie, "qbsession=c00k1e-5e55i0n");
    EXPECT_EQ(session.referer, page);
    EXPECT_NE(session.userAgent.find("Chrome"), std::string::npos) << session.userAgent;
    // And it is what the server wants: the job made from the hand-over fetches the file whole.
    {
        const std::string dl = sandbox.file("dl");
        ::mkdir(dl.c_str(), 0700);
        JobRunner run(*store, dl + "/");
        JobId row = run.Add(got[0].strings[0], 4, dl + "/disc.iso", session);
        ASSERT_TRUE(run.RunUntilIdle());
        EXPECT_EQ(run.cell(row, ColStatus), "Finish");
        EXPECT_TRUE(ReadFile(dl + "/disc.iso") == disc);
        run.core().DeleteJob(row);
    }

    // The page menu's hand-over: the extension's own link collector run on the page, its result
    // sent as the menu sends it (a real menu click is what grants the tab to executeScript).
    ASSERT_TRUE(browser->Evaluate(worker,
                                  "collectLinks.toString()",
                                  ignored, error))
        << error;
    const std::string collector = ignored.text;
    JsonValue links;
    ASSERT_TRUE(browser->Evaluate(tab, "JSON.stringify((" + collector + ")())", links, error)) << error;
    ASSERT_TRUE(browser->Evaluate(worker,
                                  "quillabyWithSessions({ cmd: 'addjobs', page: " + JsonQuote(page) + ", links: JSON.parse(" +
                                      JsonQuote(links.text) + ") }, { url: " + JsonQuote(page) + " }).then(m => quillabySend(m)).then(() => true)",
                                  ignored, error))
        << error;
    got = Receive(kChannelAddJobs);
    std::vector<std::string> strings;
    JobRequest linkSession;
    for (const auto& m : got) {
        if (m.kind != kChannelAddJobs || m.param == -1 || m.strings.empty()) continue;
        strings.push_back(m.strings[0]);
        // A link's frame carries its session after the URL.
        if (m.strings[0] == discUrl) {
            EXPECT_TRUE(RequestFromChannelStrings(m.strings, 1, linkSession, error)) << error;
        }
    }
    EXPECT_EQ(linkSession.cookie, "qbsession=c00k1e-5e55i0n");
    EXPECT_EQ(linkSession.referer, page);
    EXPECT_EQ(strings, (std::vector<std::string>{page, discUrl, "The disc image", nginx->url("/page/notes.txt"), "Notes"}))
        << browser->log();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().param, -1);
}

TEST_F(BrowserExtensionTest, WithNoProgramAndNoDisplayACaughtLinkIsQueuedInTheProfileAndRunFetchesIt) {
    store->WriteProfileInt(kMainSection, main_key::MYIE, 1);
    store->WriteProfileString(kMainSection, main_key::MYIEFILE, "ISO");
    const std::string dl = sandbox.file("dl");
    ::mkdir(dl.c_str(), 0700);
    store->WriteProfileString(kMainSection, main_key::PATH, dl + "/");
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string page = SessionPage(*nginx);
    const std::string name = nginx->url("/session/disc.iso?mirror=2");
    // Nothing listens on the profile's channel, and there is no display to start a program on.
    StartBrowser(page, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
    QB_REQUIRE_SERVER(browser);
    if (HasFatalFailure()) return;
    JsonValue ignored;
    std::string error, last;
    // The notification the extension shows, recorded as it is made.
    ASSERT_TRUE(browser->Evaluate(worker,
                                  "self.notified = []; { const make = chrome.notifications.create.bind(chrome.notifications); "
                                  "chrome.notifications.create = (o, ...rest) => { self.notified.push(o.message); return make(o, ...rest); }; } true",
                                  ignored, error))
        << error;
    // The hand-over as a caught click makes it, from the page's tab (the click itself is the
    // other test's): the extension reads the cookies and the referer for the link.
    ASSERT_TRUE(browser->Evaluate(worker,
                                  "quillabyAddJob(" + JsonQuote(name) + ", 'The disc image', { url: " + JsonQuote(page) + " }), true",
                                  ignored, error))
        << error;
    waitFor([&] { return store->GetProfileString(kMainSection, main_key::ALLFILE, "").find(name) != std::string::npos; },
            std::chrono::seconds(20));
    if (store->GetProfileString(kMainSection, main_key::ALLFILE, "").find(name) == std::string::npos) {
        // What the extension still waits for and where the page is, for the failure's message.
        JsonValue state;
        browser->Evaluate(worker, "JSON.stringify([...unanswered.entries()])", state, error);
        JsonValue where;
        browser->Evaluate(tab, "location.href", where, error);
        FAIL() << "not queued; waiting: " << state.text << "; page: " << where.text << "\n" << browser->log();
    }
    ASSERT_TRUE(EvaluateUntil(worker, "self.notified.join('|')", "Added to Quillaby's queue", last)) << last << browser->log();
    EXPECT_EQ(store->GetProfileInt(name, job_key::QUEUED, 0), 1u);
    EXPECT_EQ(store->GetProfileString(name, job_key::REFERER, ""), page);
    // The next run fetches it with the session the browser gave.
    auto r = RunCli({"--profile", profileDir(), "run"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string local = store->GetProfileString(name, job_key::LOCALFILE, "");
    EXPECT_TRUE(ReadFile(local) == disc) << local;
}

TEST_F(BrowserExtensionTest, FirefoxSendsTheSameSessionForAClickedLink) {
    store->WriteProfileInt(kMainSection, main_key::MYIE, 1);
    store->WriteProfileString(kMainSection, main_key::MYIEFILE, "ISO");
    ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);
    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    const std::string page = SessionPage(*nginx);
    const std::string discUrl = nginx->url("/session/disc.iso?mirror=2");
    FirefoxOptions options;
    options.extraEnv = {"QUILLABY_PROFILE=" + profileDir()};
    options.nativeHosts = {{pelloch::kNativeHostName,
                            std::string("{\"name\":") + JsonQuote(pelloch::kNativeHostName) +
                                ",\"description\":\"test\",\"path\":" + JsonQuote(QUILLABY_PELLOCH_PATH) +
                                ",\"type\":\"stdio\",\"allowed_extensions\":[" + JsonQuote(pelloch::kFirefoxExtensionId) + "]}"}};
    auto firefox = HeadlessFirefox::Start(sandbox, options);
    QB_REQUIRE_SERVER(firefox);
    JsonValue result;
    std::string error;
    // Installed as a temporary add-on, as about:debugging does.
    ASSERT_TRUE(firefox->Command("Addon:Install",
                                 "{\"path\":" + JsonQuote(std::string(QUILLABY_SOURCE_DIR) + "/browserhelper/extension") +
                                     ",\"temporary\":true}",
                                 result, error))
        << error << firefox->log();
    std::vector<ChannelMessage> got;
    for (int attempt = 0; attempt < 5 && got.empty(); ++attempt) {
        ASSERT_TRUE(firefox->Command("WebDriver:Navigate", "{\"url\":" + JsonQuote(page) + "}", result, error)) << error;
        // The content script reads its settings from the extension's storage asynchronously.
        std::this_thread::sleep_for(std::chrono::milliseconds(500 * (attempt + 1)));
        ASSERT_TRUE(firefox->Command("WebDriver:FindElement", "{\"using\":\"css selector\",\"value\":\"#disc\"}", result, error))
            << error;
        const JsonValue* element = result.Find("value") ? result.Find("value") : &result;
        const std::string id = element->StringOf("element-6066-11e4-a52e-4f735466cecf");
        ASSERT_FALSE(id.empty());
        ASSERT_TRUE(firefox->Command("WebDriver:ElementClick", "{\"id\":" + JsonQuote(id) + "}", result, error)) << error;
        got = Receive(kChannelAddJob, std::chrono::seconds(5));
    }
    ASSERT_FALSE(got.empty()) << firefox->log();
    ASSERT_GE(got[0].strings.size(), 2u);
    EXPECT_EQ(got[0].strings[0], discUrl);
    JobRequest session;
    ASSERT_TRUE(RequestFromChannelStrings(got[0].strings, 2, session, error)) << error;
    EXPECT_EQ(session.cookie, "qbsession=c00k1e-5e55i0n");
    EXPECT_EQ(session.referer, page);
    EXPECT_NE(session.userAgent.find("Firefox"), std::string::npos) << session.userAgent;
    const std::string dl = sandbox.file("dl");
    ::mkdir(dl.c_str(), 0700);
    JobRunner run(*store, dl + "/");
    JobId row = run.Add(got[0].strings[0], 4, dl + "/disc.iso", session);
    ASSERT_TRUE(run.RunUntilIdle());
    EXPECT_EQ(run.cell(row, ColStatus), "Finish");
    EXPECT_TRUE(ReadFile(dl + "/disc.iso") == disc);
}

}  // namespace
}  // namespace qb::test
