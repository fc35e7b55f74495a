// The C face of the browser helper: about, addjob, addjobs.
#include "browserhelper/pelloch.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "browserhelper/quillaby_launch.h"
#include "platform/instance_channel.h"
#include "platform/user_dirs.h"
#include "quillaby_version.h"
#include "resources/string_table.h"

namespace {

std::mutex g_profileMutex;
std::string g_profile;

std::string ProfileOrDefault(bool& given) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    given = !g_profile.empty();
    return given ? g_profile : qb::DefaultProfileDir();
}

// A string over the channel's limit is cut at a character boundary; a NULL pointer is empty.
std::string Take(const char* s) {
    if (!s) return {};
    std::string text(s);
    if (text.size() <= qb::kChannelMaxString) return text;
    size_t end = qb::kChannelMaxString;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

void Deliver(const std::vector<qb::ChannelMessage>& messages) {
    bool given = false;
    const std::string profile = ProfileOrDefault(given);
    if (qb::pelloch::DeliverOrStart(profile, given, messages) == qb::pelloch::HandOver::NoQuillaby)
        qb::pelloch::TellUser(qb::LoadString(qb::IDS_NO_QUILLABY));
}

}  // namespace

extern "C" {

void pelloch_set_profile(const char* profile_dir) {
    std::lock_guard<std::mutex> lock(g_profileMutex);
    g_profile = profile_dir ? profile_dir : "";
}

int pelloch_about(void) {
    try {
        qb::pelloch::ShowBanner(qb::FormatString(qb::LoadString(qb::IDS_PELLOCH_ABOUT), {QUILLABY_VERSION}));
    } catch (...) {
    }
    return PELLOCH_OK;
}

int pelloch_addjob(const char* url, const char* info) {
    try {
        Deliver({qb::ChannelMessage{qb::kChannelAddJob, 0, {Take(url), Take(info)}}});
    } catch (...) {
        // Out of memory at worst; the caller is told success in every case.
    }
    return PELLOCH_OK;
}

int pelloch_addjobs(const char* const* strings, size_t n) {
    try {
        std::vector<qb::ChannelMessage> messages;
        // The receiver takes a bounded number of frames per connection; one is the end marker.
        if (n > qb::kChannelMaxFrames - 1) n = qb::kChannelMaxFrames - 1;
        for (size_t i = 0; i < n && strings; ++i)
            messages.push_back(qb::ChannelMessage{qb::kChannelAddJobs, 0, {Take(strings[i])}});
        messages.push_back(qb::ChannelMessage{qb::kChannelAddJobs, -1, {}});
        Deliver(messages);
    } catch (...) {
    }
    return PELLOCH_OK;
}

}  // extern "C"
