#pragma once
#include <string>
#include <vector>

#include "engine/job_request.h"
#include "platform/instance_channel.h"

namespace qb {

// One link handed over: its URL, the comment it came with (a link's text) and what its job is to
// send of its own (the browser's cookies, referer and user agent; the command line's headers).
struct HandedLink {
    std::string url;
    std::string comment;
    JobRequest request;
};

// What the browser helper, the command-line tool or a second start hands to the desktop program
// (or, with no program running, to the profile's queue): one link, or the links of a page with
// the page's address. The one value every sender builds and every receiver reads, so that the
// frames on the channel are written and taken apart in one place.
struct HandedOver {
    bool page = false;     // the links of a page (shown for a choice), else each link is a job of its own
    std::string pageUrl;   // the page's address; page only
    std::vector<HandedLink> links;
};

// How many links a page's hand-over keeps: the page's frame, two a link, the end marker and one
// frame to spare (a second start's Activate) within the channel's frame limit.
inline constexpr size_t kHandOverMaxPageLinks = (kChannelMaxFrames - 3) / 2;

// The frames of a hand-over. Each link of a non-page hand-over is one WM_ADDJOB frame: URL,
// comment, then its request data as name/value pairs (none: two strings, as an older sender
// wrote). A page is WM_ADDJOBS frames: param 0 with the page's address, then per link one frame
// of the URL followed by its request pairs and one of the comment, then the end marker
// (param -1). A page with neither address nor links is the end marker alone. Links beyond
// kHandOverMaxPageLinks are left out.
std::vector<ChannelMessage> EncodeHandOver(const HandedOver& handOver);

// Reads hand-overs frame by frame as a receiver gets them, also across connections (a page's
// frames are collected until its end marker). Strings from another process are taken only as a
// typed URL would be: a link whose URL or comment has a line break, a NUL or is beyond
// kHandedOverMaxLength, or whose request data is unsafe, is dropped (a page's link loses only its
// request data), and `problem` says why for the program's log.
class HandOverReader {
public:
    // True when `m` completes a hand-over, which is then in `out`: a WM_ADDJOB frame at once, a
    // page at its end marker. False for a frame that only adds to a page, one that is dropped
    // (`problem` then set) and one of another kind.
    bool Take(const ChannelMessage& m, HandedOver& out, std::string* problem = nullptr);
    // A page's frames taken so far (its address first, then URL and comment by turns).
    const std::vector<std::string>& PendingStrings() const { return strings_; }

private:
    std::vector<std::string> strings_;
    std::vector<JobRequest> requests_;  // the request of each string of strings_, by place
};

// Every complete hand-over in the frames of one connection; dropped frames are skipped, their
// reasons joined in `problem`.
std::vector<HandedOver> DecodeHandOvers(const std::vector<ChannelMessage>& messages, std::string* problem = nullptr);

}  // namespace qb
