/*
 * Turns links handed from one process to another into channel frames and back. EncodeHandOver
 * gives each single link a frame of its own, while a page is spread over a run of frames closed by
 * an end marker. HandOverReader::Take reverses this one frame at a time, holding a page's strings
 * and requests until the marker arrives. Nothing in a page's frames says which string they carry,
 * so both sides depend on the same order.
 */
#include "engine/hand_over.h"

#include "engine/url_catch.h"

namespace qb {
namespace {

// Adds to the reasons already there, so one string can collect those of several frames; with a
// null `problem` they are dropped.
void Say(std::string* problem, const std::string& what) {
    if (!problem) return;
    if (!problem->empty()) *problem += "; ";
    *problem += what;
}

}  // namespace

std::vector<ChannelMessage> EncodeHandOver(const HandedOver& handOver) {
    std::vector<ChannelMessage> out;
    if (!handOver.page) {
        for (const auto& link : handOver.links) {
            ChannelMessage m{kChannelAddJob, 0, {link.url, link.comment}};
            for (auto& s : RequestChannelStrings(link.request)) m.strings.push_back(std::move(s));
            out.push_back(std::move(m));
        }
        return out;
    }
    // An empty address is still sent when links follow, because the reader takes the first string
    // as the address and would otherwise lose the first URL.
    if (!handOver.pageUrl.empty() || !handOver.links.empty()) out.push_back(ChannelMessage{kChannelAddJobs, 0, {handOver.pageUrl}});
    size_t kept = 0;
    for (const auto& link : handOver.links) {
        if (kept++ == kHandOverMaxPageLinks) break;
        // The URL's frame carries its session after it; an older receiver reads the URL alone.
        ChannelMessage m{kChannelAddJobs, 0, {link.url}};
        for (auto& s : RequestChannelStrings(link.request)) m.strings.push_back(std::move(s));
        out.push_back(std::move(m));
        out.push_back(ChannelMessage{kChannelAddJobs, 0, {link.comment}});
    }
    out.push_back(ChannelMessage{kChannelAddJobs, -1, {}});
    return out;
}

bool HandOverReader::Take(const ChannelMessage& m, HandedOver& out, std::string* problem) {
    // A string the frame does not have reads as empty, so short frames need no checks of their
    // own.
    auto text = [&m](size_t i) { return i < m.strings.size() ? m.strings[i] : std::string(); };
    if (m.kind == kChannelAddJob) {
        if (!IsAcceptableHandedOver(text(0)) || !IsAcceptableHandedOver(text(1))) {
            Say(problem, "a URL or comment with a line break, a NUL or more than " + std::to_string(kHandedOverMaxLength) + " bytes");
            return false;
        }
        // The job's own request data, refused whole when any of it is unsafe.
        HandedLink link{text(0), text(1), {}};
        std::string why;
        // The min keeps the start within the list: a frame with a URL alone starts at 1, its end,
        // and not at 2.
        if (!RequestFromChannelStrings(m.strings, std::min<size_t>(2, m.strings.size()), link.request, why)) {
            Say(problem, why);
            return false;
        }
        out = HandedOver{false, {}, {std::move(link)}};
        return true;
    }
    if (m.kind != kChannelAddJobs) return false;
    if (m.param == 0) {
        std::string s = text(0);
        if (!IsAcceptableHandedOver(s)) {
            // Kept as an empty string, so the pairs of URL and comment that follow stay pairs.
            Say(problem, "a string of a page's links");
            s.clear();
        }
        JobRequest request;
        std::string why;
        if (!s.empty() && m.strings.size() > 1 && !RequestFromChannelStrings(m.strings, 1, request, why)) {
            Say(problem, why);
            request = JobRequest{};
        }
        // A page's frames that never end are bounded as the channel bounds one connection.
        if (strings_.size() >= kChannelMaxFrames) return false;
        strings_.push_back(std::move(s));
        // Pushed even when empty, so that requests_[i] stays the request of strings_[i].
        requests_.push_back(std::move(request));
        return false;
    }
    if (m.param != -1) return false;
    HandedOver page{true, {}, {}};
    if (!strings_.empty()) page.pageUrl = strings_[0];
    // Place 0 is the address, so URLs sit at odd places: address, u1, c1, u2 gives u1 with c1, and
    // u2 with an empty comment.
    for (size_t i = 1; i < strings_.size(); i += 2) {
        if (strings_[i].empty()) continue;
        page.links.push_back(HandedLink{strings_[i], i + 1 < strings_.size() ? strings_[i + 1] : std::string(), requests_[i]});
    }
    // Emptied so that the next page starts again at its address.
    strings_.clear();
    requests_.clear();
    out = std::move(page);
    return true;
}

// The reader lives for this call only, so a page whose end marker is not among `messages` yields
// nothing.
std::vector<HandedOver> DecodeHandOvers(const std::vector<ChannelMessage>& messages, std::string* problem) {
    std::vector<HandedOver> out;
    HandOverReader reader;
    for (const auto& m : messages) {
        HandedOver h;
        if (reader.Take(m, h, problem)) out.push_back(std::move(h));
    }
    return out;
}

}  // namespace qb
