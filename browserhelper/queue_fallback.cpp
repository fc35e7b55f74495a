// The hand-over's last resort before the browser gets its download back: the profile's store.
#include "browserhelper/queue_fallback.h"

#include <sys/stat.h>

#include <cstdio>

#include "browserhelper/quillaby_launch.h"
#include "engine/all_file.h"
#include "engine/engine.h"
#include "engine/profile_store.h"
#include "engine/job_list_core.h"
#include "engine/job_name.h"
#include "engine/prompt.h"
#include "engine/url_catch.h"
#include "resources/string_table.h"

namespace qb::pelloch {

bool QueueInStore(const std::string& profileDir, const std::vector<HandedOver>& handOvers, std::vector<Queued>& outcome,
                  std::string& error) {
    outcome.clear();
    std::vector<const HandedLink*> links;
    for (const auto& h : handOvers)
        for (const auto& link : h.links) links.push_back(&link);
    if (links.empty()) {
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
    outcome.assign(links.size(), Queued::NotAdded);
    std::vector<std::pair<std::string, std::string>> fresh;
    std::vector<JobRequest> freshRequests;
    std::vector<size_t> freshAt;
    bool listed = false;
    for (size_t i = 0; i < links.size(); ++i) {
        const JobId known = core.FindByName(JobListCore::JobNameFromUrl(links[i]->url));
        if (!known) {
            fresh.emplace_back(links[i]->url, links[i]->comment);
            freshRequests.push_back(links[i]->request);
            freshAt.push_back(i);
            continue;
        }
        // The click asks for the download: a job that has not got it yet is queued again.
        listed = true;
        const auto stat = core.Stat(known);
        if (stat && stat->status != JobStatus::Finished && !stat->queued && !stat->held) {
            core.QueueJob(known);
            if (!core.StoreFailure().empty()) {
                error = core.StoreFailure();
                return false;
            }
            // A job whose file turns out complete is finished instead.
            outcome[i] = core.Status(known) == JobStatus::Waiting ? Queued::QueuedAgain : Queued::Listed;
        } else {
            outcome[i] = Queued::Listed;
        }
    }
    if (fresh.empty()) return listed;
    // Queued whatever ONLYADD says: the click asked for the download.
    auto ids = core.AddJobsFromUrls(fresh, true, freshRequests);
    if (!ids) {
        error = core.StoreFailure();
        return false;
    }
    bool added = false;
    for (size_t k = 0; k < ids->size() && k < freshAt.size(); ++k) {
        if (!(*ids)[k]) continue;
        outcome[freshAt[k]] = Queued::Added;
        added = true;
    }
    if (!added && !listed) error = "the job could not be added";
    return added || listed;
}

std::string AlreadyListedText(const std::string& url, bool queuedAgain) {
    return FormatString(LoadString(queuedAgain ? IDS_ALREADY_IN_LIST_QUEUED : IDS_ALREADY_IN_LIST),
                        {CutAtCharBoundary(JobListCore::JobNameFromUrl(url), 200)});
}

QueueAnswer AnswerOfQueue(const HandedOver& handOver, const std::vector<Queued>& outcome) {
    bool added = false, again = false;
    for (Queued q : outcome) {
        added = added || q == Queued::Added;
        again = again || q == Queued::QueuedAgain;
    }
    // A page's links are one answer: something of it waits, or all of it was there.
    if (handOver.page ? added || again : added) return {true, false, LoadString(IDS_ADDED_TO_QUEUE)};
    const std::string url = handOver.links.empty() ? std::string() : handOver.links[0].url;
    return {again, true, AlreadyListedText(url, again)};
}

bool IsListedJob(const std::string& profileDir, const std::string& url) {
    struct stat st {};
    // A profile that was never made stays unmade.
    if (::stat((profileDir + "/profile.db").c_str(), &st) != 0) return false;
    auto store = ProfileStore::Open(profileDir);
    if (!store) return false;
    AllFileList list;
    list.Load(*store);
    return list.IsKnownJob(JobListCore::JobNameFromUrl(url));
}

bool HandOverOrQueue(const std::string& profileDir, bool profileGiven, const HandedOver& handOver) {
    const bool listed = !handOver.page && !handOver.links.empty() && IsListedJob(profileDir, handOver.links[0].url);
    if (DeliverOrStart(profileDir, profileGiven, EncodeHandOver(handOver)) == HandOver::Delivered) {
        if (listed) ShowBanner(AlreadyListedText(handOver.links[0].url, false));
        return true;
    }
    std::vector<Queued> outcome;
    std::string error;
    if (!QueueInStore(profileDir, {handOver}, outcome, error)) {
        if (!error.empty()) std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_PELLOCH_DROPPED), {error}).c_str());
        TellUser(LoadString(IDS_NO_QUILLABY));
        return false;
    }
    ShowBanner(AnswerOfQueue(handOver, outcome).text);
    return true;
}

}  // namespace qb::pelloch
