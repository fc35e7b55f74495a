#include "browserhelper/native_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "browserhelper/extension_ids.h"
#include "browserhelper/quillaby_launch.h"
#include "browserhelper/queue_fallback.h"
#include "engine/all_file.h"
#include "engine/hand_over.h"
#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/job_request.h"
#include "engine/profile_store.h"
#include "engine/settings.h"
#include "engine/url_catch.h"
#include "resources/string_table.h"

namespace qb::pelloch {
namespace {

void Log(const std::string& what) {
    std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_PELLOCH_DROPPED), {what}).c_str());
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string CleanComment(const std::string& text) {
    std::string out;
    for (char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    return CutAtCharBoundary(out, kHandedOverMaxLength);
}

bool CheckUrl(const std::string& url, std::string& error) {
    if (!IsAcceptableHandedOver(url) || !IsJobName(url)) {
        error = "not a URL: " + CutAtCharBoundary(url, 80);
        return false;
    }
    return true;
}

// The referer and user agent of a message; false for one with a line break, a NUL or beyond its bound.
bool ReadSession(const JsonValue& message, JobRequest& request, std::string& error) {
    request.referer = message.StringOf("referer");
    request.userAgent = message.StringOf("userAgent");
    if (!IsSafeRequestText(request.referer, kHandedOverMaxLength) || !IsSafeRequestText(request.userAgent, kJobHeaderLineMax)) {
        error = "a referer or user agent with a line break, a NUL or beyond its bound";
        return false;
    }
    // A referer is a page's address: one that is none is not sent.
    if (!request.referer.empty() && !IsJobName(request.referer)) request.referer.clear();
    return true;
}

}  // namespace

bool OriginAllowed(const std::vector<std::string>& args) {
    const std::string chromium = std::string("chrome-extension://") + kChromiumExtensionId + "/";
    for (const auto& a : args)
        if (a == chromium || a == kFirefoxExtensionId) return true;
    return false;
}

HostSettings ReadHostSettings(const std::string& profileDir) {
    HostSettings s;
    struct stat st {};
    // A profile that was never made stays unmade: the defaults are the answer then.
    if (::stat((profileDir + "/profile.db").c_str(), &st) != 0) return s;
    std::string error;
    auto store = ProfileStore::Open(profileDir, &error);
    if (!store) return s;
    s.catchClicks = store->Get(kMainSection, main_key::MYIE) != 0;
    s.types = store->Get(kMainSection, main_key::MYIEFILE);
    return s;
}

std::string SettingsMessage(const HostSettings& s) {
    return std::string("{\"type\":\"settings\",\"catchClicks\":") + (s.catchClicks ? "true" : "false") +
           ",\"types\":" + JsonQuote(s.types) + ",\"menuLink\":" + JsonQuote(LoadString(IDS_PELLOCH_MENU_LINK)) +
           ",\"menuPage\":" + JsonQuote(LoadString(IDS_PELLOCH_MENU_PAGE)) + "}";
}

bool TranslateMessage(const JsonValue& message, HandedOver& out, std::string& error) {
    out = HandedOver{};
    const std::string cmd = message.StringOf("cmd");
    if (cmd == "addjob") {
        const std::string url = message.StringOf("url");
        if (!CheckUrl(url, error)) return false;
        // The browser's session for this URL; an extension that sends none still works.
        HandedLink link{url, CleanComment(message.StringOf("comment")), {}};
        if (!ReadSession(message, link.request, error)) return false;
        link.request.cookie = message.StringOf("cookie");
        if (!IsSafeRequestText(link.request.cookie, kJobCookieMax)) {
            error = "a cookie with a line break, a NUL or beyond its bound";
            return false;
        }
        out.links.push_back(std::move(link));
        return true;
    }
    if (cmd == "addjobs") {
        const JsonValue* links = message.Find("links");
        if (!links || links->type != JsonValue::Array) {
            error = "addjobs without links";
            return false;
        }
        out.page = true;
        out.pageUrl = CutAtCharBoundary(message.StringOf("page"), kHandedOverMaxLength);
        if (!IsAcceptableHandedOver(out.pageUrl)) out.pageUrl.clear();
        // The page's session: its address as referer and the agent for every link, each link's own cookies.
        JobRequest shared;
        if (!ReadSession(message, shared, error)) return false;
        for (const auto& item : links->items) {
            if (out.links.size() == kHandOverMaxPageLinks) break;
            HandedLink link{item.StringOf("url"), CleanComment(item.StringOf("comment")), shared};
            std::string ignored;
            if (!CheckUrl(link.url, ignored)) continue;  // a link the page made up, such as javascript: or a broken one
            link.request.cookie = item.StringOf("cookie");
            // A link's own referer (the page's policy gives another origin less) replaces the page's.
            if (item.Find("referer")) link.request.referer = item.StringOf("referer");
            if (!IsSafeRequestText(link.request.cookie, kJobCookieMax) || !IsSafeRequestText(link.request.referer, kHandedOverMaxLength)) continue;
            if (!link.request.referer.empty() && !IsJobName(link.request.referer)) link.request.referer.clear();
            out.links.push_back(std::move(link));
        }
        return true;
    }
    error = cmd.empty() ? "message without cmd" : "unknown cmd " + CutAtCharBoundary(cmd, 40);
    return false;
}

namespace {

// The extension's answer: whether the job was queued here, and what to tell the user.
std::string AnswerOf(const HandedOver& handOver, bool delivered, bool listed, const std::vector<Queued>& outcome) {
    std::string reply = "{\"type\":\"result\",\"ok\":true";
    if (delivered) {
        // The program queues a listed job again itself and says so in its window.
        if (listed) reply += ",\"known\":true,\"text\":" + JsonQuote(AlreadyListedText(handOver.links[0].url, false));
        return reply;
    }
    const QueueAnswer a = AnswerOfQueue(handOver, outcome);
    reply += std::string(",\"queued\":") + (a.queued ? "true" : "false");
    if (a.known) reply += ",\"known\":true";
    return reply + ",\"text\":" + JsonQuote(a.text);
}

}  // namespace

int RunNativeHost(int inFd, int outFd, const std::string& profileDir, bool profileGiven) {
    if (!WriteAll(outFd, EncodeNativeFrame(SettingsMessage(ReadHostSettings(profileDir))))) return 1;
    std::string buffer;
    uint64_t skip = 0;  // bytes of an over-long message still to be thrown away
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(inFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;  // the browser closed the pipe
        size_t at = 0;
        if (skip > 0) {
            size_t drop = static_cast<size_t>(std::min<uint64_t>(skip, static_cast<uint64_t>(n)));
            skip -= drop;
            at = drop;
        }
        buffer.append(chunk + at, static_cast<size_t>(n) - at);
        for (;;) {
            if (skip > 0) {
                size_t drop = static_cast<size_t>(std::min<uint64_t>(skip, buffer.size()));
                buffer.erase(0, drop);
                skip -= drop;
                if (skip > 0) break;
            }
            NativeFrame f = DecodeNativeFrame(buffer);
            if (f.status == NativeFrame::Incomplete) break;
            std::string reply = "{\"type\":\"result\",\"ok\":false";
            std::string id;  // the extension's number for the message, answered with the result
            if (f.status == NativeFrame::TooLong) {
                Log("a message of " + std::to_string(f.length) + " bytes");
                buffer.erase(0, 4);
                skip = f.length;
            } else {
                buffer.erase(0, f.used);
                JsonValue message;
                std::string error;
                HandedOver handOver;
                std::vector<Queued> outcome;
                const bool parsed = ParseJson(f.json, message, &error);
                if (const JsonValue* n = parsed ? message.Find("id") : nullptr; n && n->type == JsonValue::Number)
                    id = std::to_string(static_cast<long long>(n->number));
                if (!parsed) {
                    Log(error);
                } else if (message.StringOf("cmd") == "settings") {
                    reply = SettingsMessage(ReadHostSettings(profileDir));
                } else if (!TranslateMessage(message, handOver, error)) {
                    Log(error);
                } else if (const bool listed = !handOver.page && !handOver.links.empty() && IsListedJob(profileDir, handOver.links[0].url);
                           DeliverOrStart(profileDir, profileGiven, EncodeHandOver(handOver)) == HandOver::Delivered) {
                    reply = AnswerOf(handOver, true, listed, outcome);
                } else if (QueueInStore(profileDir, {handOver}, outcome, error)) {
                    // No program to take it: the job waits in the profile for the next run.
                    reply = AnswerOf(handOver, false, listed, outcome);
                } else {
                    Log(error);
                    TellUser(LoadString(IDS_NO_QUILLABY));
                }
            }
            if (reply.back() != '}') reply += (id.empty() ? "" : ",\"id\":" + id) + "}";
            if (!WriteAll(outFd, EncodeNativeFrame(reply))) return 1;
        }
    }
}

}  // namespace qb::pelloch
