// The WebExtension in a real headless Chromium: loaded unpacked, it starts the built pelloch as
// its native-messaging host, which hands the links over to a channel the test listens on.
#include <gtest/gtest.h>

#include <thread>

#include "browserhelper/extension_ids.h"
#include "engine/settings.h"
#include "fixture.h"
#include "platform/instance_channel.h"
#include "servers/headless_chromium.h"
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

    std::unique_ptr<InstanceChannel> channel;
    std::unique_ptr<HeadlessChromium> browser;
};

TEST_F(BrowserExtensionTest, ClickedAndCollectedLinksReachTheChannel) {
    // Only ISO is caught, which the extension learns from the host: its own default would not.
    store->WriteProfileInt(kMainSection, "MYIE", 1);
    store->WriteProfileString(kMainSection, "MYIEFILE", "ISO");
    ASSERT_EQ(InstanceChannel::Listen(profileDir(), channel), InstanceChannel::Listening);

    auto nginx = NginxServer::Start(sandbox);
    QB_REQUIRE_SERVER(nginx);
    WriteFile(nginx->root() + "/links.html",
              "<!doctype html><html><head><title>Links</title></head><body style=\"margin:0\">\n"
              "<a id=\"disc\" href=\"disc.iso?mirror=2\" style=\"display:block;width:300px;height:60px\">The disc\n"
              "  image</a>\n"
              "<a href=\"notes.txt\">Notes</a>\n"
              "<a href=\"disc.iso?mirror=2\">again</a>\n"
              "<a href=\"javascript:void(0)\">nothing</a>\n"
              "</body></html>\n");
    const std::string page = nginx->url("/files/links.html");
    const std::string disc = nginx->url("/files/disc.iso?mirror=2");

    const std::string origin = std::string("chrome-extension://") + pelloch::kChromiumExtensionId + "/";
    ChromiumOptions options;
    options.extensionDir = std::string(QUILLABY_SOURCE_DIR) + "/browserhelper/extension";
    options.startUrl = page;
    // The host finds the test's profile through the environment the browser passes on.
    options.extraEnv = {"QUILLABY_PROFILE=" + profileDir()};
    options.nativeHosts = {{pelloch::kNativeHostName,
                            std::string("{\"name\":") + JsonQuote(pelloch::kNativeHostName) +
                                ",\"description\":\"test\",\"path\":" + JsonQuote(QUILLABY_PELLOCH_PATH) +
                                ",\"type\":\"stdio\",\"allowed_origins\":[" + JsonQuote(origin) + "]}"}};
    browser = HeadlessChromium::Start(sandbox, options);
    QB_REQUIRE_SERVER(browser);

    // The id Chromium derived from the manifest's key is the one the host manifests name.
    const std::string worker = browser->AttachTo("service_worker", origin, std::chrono::seconds(20));
    ASSERT_FALSE(worker.empty()) << browser->log();
    std::string last;
    ASSERT_TRUE(EvaluateUntil(worker, "typeof quillabySend", "function", last)) << last << browser->log();
    // The host's settings message on connect reached the extension's storage.
    ASSERT_TRUE(EvaluateUntil(worker, "new Promise(r => chrome.storage.local.get(null, s => r(s.catchClicks + ' ' + s.types)))",
                              "true ISO", last))
        << last << browser->log();

    const std::string tab = browser->AttachTo("page", page, std::chrono::seconds(20));
    ASSERT_FALSE(tab.empty()) << browser->log();
    ASSERT_TRUE(EvaluateUntil(tab, "document.readyState", "complete", last)) << last;

    // A real left click on the link: the content script catches it instead of the download.
    JsonValue ignored;
    std::string error;
    // On a busy machine a click can go uncaught: the content script reads its settings from the
    // extension's storage asynchronously, and a click before that read returns is a plain click on
    // a download link, which leaves the page. The page is then loaded again and the click made again.
    std::vector<ChannelMessage> got;
    for (int attempt = 0; attempt < 5 && got.empty(); ++attempt) {
        JsonValue href;
        if (attempt > 0 && (!browser->Evaluate(tab, "location.href", href, error) || href.text != page)) {
            ASSERT_TRUE(browser->Call("Page.navigate", "{\"url\":" + JsonQuote(page) + "}", tab, ignored, error)) << error;
            ASSERT_TRUE(EvaluateUntil(tab, "location.href + ' ' + document.readyState", page + " complete", last)) << last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300 * (attempt + 1)));
        for (const char* type : {"mousePressed", "mouseReleased"})
            ASSERT_TRUE(browser->Call("Input.dispatchMouseEvent",
                                      std::string("{\"type\":\"") + type + "\",\"x\":100,\"y\":30,\"button\":\"left\",\"clickCount\":1}",
                                      tab, ignored, error))
                << error;
        got = Receive(kChannelAddJob, std::chrono::seconds(5));
    }
    ASSERT_FALSE(got.empty()) << browser->log();
    EXPECT_EQ(got[0].kind, kChannelAddJob);
    EXPECT_EQ(got[0].strings, (std::vector<std::string>{disc, "The disc image"}));
    ASSERT_TRUE(EvaluateUntil(tab, "location.href", page, last)) << "the click was not caught: " << last;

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
                                  "quillabySend({ cmd: 'addjobs', page: " + JsonQuote(page) + ", links: JSON.parse(" +
                                      JsonQuote(links.text) + ") }), true",
                                  ignored, error))
        << error;
    got = Receive(kChannelAddJobs);
    std::vector<std::string> strings;
    for (const auto& m : got)
        if (m.kind == kChannelAddJobs && m.param != -1) strings.insert(strings.end(), m.strings.begin(), m.strings.end());
    EXPECT_EQ(strings, (std::vector<std::string>{page, disc, "The disc image", nginx->url("/files/notes.txt"), "Notes"}))
        << browser->log();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().param, -1);
}

}  // namespace
}  // namespace qb::test
