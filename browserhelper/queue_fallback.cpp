// The hand-over's last resort before the browser gets its download back: the profile's store.
#include "browserhelper/queue_fallback.h"

#include <strings.h>

#include "engine/engine.h"
#include "engine/job_name.h"
#include "engine/job_request.h"
#include "engine/prompt.h"
#include "engine/url_catch.h"

namespace qb::pelloch {

bool QueueInStore(const std::string& profileDir, const std::vector<ChannelMessage>& messages, std::string& error) {
    std::vector<std::pair<std::string, std::string>> items;
    std::vector<JobRequest> requests;
    for (const auto& m : messages) {
        if (m.kind == kChannelAddJob && m.strings.size() >= 2) {
            JobRequest request;
            if (!RequestFromChannelStrings(m.strings, 2, request, error)) return false;
            items.emplace_back(m.strings[0], m.strings[1]);
            requests.push_back(std::move(request));
        }
    }
    // A page's links: the page, then URL (with its session) and comment by turns, a frame each.
    std::vector<const ChannelMessage*> links;
    for (const auto& m : messages)
        if (m.kind == kChannelAddJobs && m.param == 0 && !m.strings.empty()) links.push_back(&m);
    for (size_t i = 1; i + 1 < links.size(); i += 2) {
        JobRequest request;
        if (!RequestFromChannelStrings(links[i]->strings, 1, request, error)) return false;
        items.emplace_back(links[i]->strings[0], links[i + 1]->strings[0]);
        requests.push_back(std::move(request));
    }
    if (items.empty()) {
        error = "nothing to add";
        return false;
    }
    // Never a question: a browser's helper has nobody to ask. The existing-file rule then keeps
    // what is there and the job takes another name, as SAMEFILE says.
    FixedPrompt prompt(false);
    SilentSound sound;
    engine::OpenOptions options;
    options.holdRunner = true;
    options.recordQueued = true;
    engine::OpenedProfile p = engine::Open(profileDir, prompt, sound, options);
    if (!p) {
        error = p.failure == engine::OpenFailure::Busy ? "the profile is held by process " + p.holder : "the profile cannot be opened: " + p.detail;
        return false;
    }
    JobListCore& core = *p.core;
    core.Initialize(false);
    std::vector<std::pair<std::string, std::string>> fresh;
    std::vector<JobRequest> freshRequests;
    size_t known = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (core.FindByName(JobListCore::JobNameFromUrl(items[i].first))) {
            ++known;
            continue;
        }
        fresh.push_back(items[i]);
        freshRequests.push_back(requests[i]);
    }
    if (fresh.empty()) return known > 0;
    // Queued whatever ONLYADD says: the click asked for the download.
    auto ids = core.AddJobsFromUrls(fresh, true, freshRequests);
    if (!ids) {
        error = core.StoreFailure();
        return false;
    }
    for (const JobId& id : *ids)
        if (id) return true;
    error = "the job could not be added";
    return known > 0;
}

}  // namespace qb::pelloch
