// add, list, delete, start, stop.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli/cli_context.h"
#include "cli/job_options.h"
#include "engine/hand_over.h"
#include "engine/job_cells.h"
#include "platform/profile_lock.h"
#include "engine/job_name.h"
#include "engine/printable_text.h"
#include "engine/url_match.h"
#include "platform/instance_channel.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

// A cell of a numeric column as JSON: its number, or null while it has none ("?", empty).
std::string JsonNumberCell(const std::string& cell) {
    const bool number = !cell.empty() && cell.size() <= 19 && cell.find_first_not_of("0123456789") == std::string::npos;
    return number ? cell : "null";
}

bool NumericColumn(int c) {
    return c == ColTotal || c == ColDownload || c == ColThreads || c == ColConnections || c == ColBps;
}

}  // namespace

int CmdAdd(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    std::vector<std::string> valued = kRequestOptions;
    valued.push_back("--comment");
    valued.insert(valued.end(), kJobOptionsValued.begin(), kJobOptionsValued.end());
    if (!ParseArgs(argv, {"--replace", "--keep", "--ask-password"}, valued, a)) return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "URL");
    // Every URL is judged before any is added or handed over, so bad input changes nothing.
    for (size_t i = 0; i < a.words.size(); ++i) {
        // Refused here, before the URL could reach a running desktop program or the store.
        if (!IsJobName(a.words[i]) || !WellFormedUrl(a.words[i])) return UsageError(IDS_URL_FORMATION, a.words[i]);
        for (size_t j = 0; j < i; ++j)
            if (SameJobUrl(JobListCore::JobNameFromUrl(a.words[i]), JobListCore::JobNameFromUrl(a.words[j])))
                return UsageError(IDS_CLI_ALREADY_JOB, a.words[i]);
    }
    const std::string comment = a.Value("--comment").value_or("");
    // Each URL's own: cookies from a file are those that file gives that URL.
    std::vector<JobRequest> requests(a.words.size());
    for (size_t i = 0; i < a.words.size(); ++i)
        if (!TakeRequestOptions(a, a.words[i], requests[i])) return kExitUsage;
    std::string holder, failure;
    auto lock = ProfileLock::TryAcquire(profile, &holder, &failure);
    // The desktop program's channel carries a URL with its request, not a login or a folder.
    auto jobOption = std::find_if(a.options.begin(), a.options.end(), [](const auto& o) {
        return std::find(kJobOptionsValued.begin(), kJobOptionsValued.end(), o.first) != kJobOptionsValued.end() ||
               std::find(kJobOptionsFlags.begin(), kJobOptionsFlags.end(), o.first) != kJobOptionsFlags.end();
    });
    if (!lock && failure.empty() && jobOption != a.options.end()) {
        Complain(FormatString(LoadString(IDS_CLI_NOT_HANDED_OVER), {jobOption->first}));
        return kExitHeld;
    }
    JobOptions options;
    if (lock && !TakeJobOptions(a, options)) return kExitUsage;
    if (!lock) {
        // The desktop program holds the profile: it takes the URLs as caught ones, all in one
        // connection, one WM_ADDJOB frame each. Only a program on this very profile listens on its
        // channel, so no other profile ever gets them.
        HandedOver handOver;
        for (size_t i = 0; i < a.words.size(); ++i) handOver.links.push_back(HandedLink{a.words[i], comment, requests[i]});
        if (failure.empty() && SendToInstance(profile, EncodeHandOver(handOver))) {
            for (size_t i = 0; i < a.words.size(); ++i) std::printf("%s\n", LoadString(IDS_CLI_HANDED_OVER).c_str());
            return kExitOk;
        }
        return ComplainNoHold(holder, failure);
    }
    Session s;
    if (!OpenSession(profile, s)) return kExitUsage;
    ApplyAnswerFlags(a, *s.prompt);
    s.core->Initialize(false);
    for (const std::string& url : a.words) {
        const JobId known = s.core->FindByName(JobListCore::JobNameFromUrl(url));
        if (known) return UsageError(IDS_CLI_ALREADY_JOB, std::to_string(RowNumber(*s.core, known)));
    }
    std::vector<std::pair<std::string, std::string>> items;
    for (const std::string& url : a.words) items.emplace_back(url, comment);
    std::optional<std::vector<JobId>> ids;
    size_t refusedAt = items.size();  // the URL whose record the store refused, if any
    if (options.Any()) {
        // Each record is made with its own login, folder and digest, and stored as it is made: the
        // existing-file rule may ask on the terminal, which no open transaction may wait for. A
        // refusal of the store ends the adding there (it is said already); the jobs before stay.
        ids.emplace(items.size());
        JobListCore& core = *s.core;
        for (size_t i = 0; i < items.size() && refusedAt == items.size(); ++i) {
            auto job = core.PrepareJobFromUrl(items[i].first, comment, FolderLocalFile(options, items[i].first, std::nullopt));
            if (!job) continue;
            ApplyRequest(*job, requests[i]);
            ApplyJobOptions(*job, options);
            (*ids)[i] = core.AddJob(*job, !core.settings().ONLYADD);
            if (!(*ids)[i]) refusedAt = i;
        }
    } else {
        // All of them are stored together, or none (the store's refusal is already said).
        ids = s.core->AddJobsFromUrls(items, !s.core->settings().ONLYADD, requests);
    }
    if (!ids) return kExitFailed;
    int status = kExitOk;
    for (size_t i = 0; i < ids->size(); ++i) {
        if (i >= refusedAt) {
            status = kExitFailed;
            continue;
        }
        if (!(*ids)[i]) {
            // The existing-file rule said no to this one; the others go on.
            status = UsageError(IDS_CLI_NOT_ADDED, a.words[i]);
            continue;
        }
        std::printf("%d\n", RowNumber(*s.core, (*ids)[i]));
    }
    return status;
}

int CmdList(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--json"}, {}, a)) return kExitUsage;
    if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
    Session s;
    if (!OpenSession(profile, s)) return kExitUsage;
    s.core->Initialize(false);
    // The rows are the jobs in the list's order, each formatted as the desktop's list shows it.
    std::vector<JobCells> rows;
    for (const JobStat& st : s.core->Snapshot()) rows.push_back(FormatJobCells(st));
    const int rowCount = static_cast<int>(rows.size());
    std::string headers[kJobColumnCount];
    for (int c = 0; c < kJobColumnCount; ++c) headers[c] = LoadString(ColumnInfo(c).headerId);
    if (a.Has("--json")) {
        std::string out = "[";
        for (int r = 0; r < rowCount; ++r) {
            out += r ? ",\n {" : "\n {";
            for (int c = 0; c < kJobColumnCount; ++c) {
                if (c) out += ", ";
                out += "\"" + JsonEscape(headers[c]) + "\": ";
                const std::string& cell = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
                out += NumericColumn(c) ? JsonNumberCell(cell) : "\"" + JsonEscape(cell) + "\"";
            }
            out += "}";
        }
        out += rowCount ? "\n]\n" : "]\n";
        std::fputs(out.c_str(), stdout);
        return kExitOk;
    }
    // A table: the row number, then the thirteen columns, each as wide as its widest text. A
    // name from a server, a URL or an old store may hold controls that would move the cursor or
    // restyle the terminal: they are shown written out.
    for (JobCells& row : rows)
        for (auto& cell : row) cell = EscapedText(cell);
    size_t width[kJobColumnCount];
    for (int c = 0; c < kJobColumnCount; ++c) {
        width[c] = headers[c].size();
        for (const JobCells& row : rows) width[c] = std::max(width[c], row[static_cast<size_t>(c)].size());
    }
    auto line = [&](const std::string& first, auto cell) {
        std::string out = first;
        out.resize(std::max<size_t>(out.size(), 4), ' ');
        for (int c = 0; c < kJobColumnCount; ++c) {
            std::string v = cell(c);
            bool right = ColumnInfo(c).rightAligned;
            std::string pad(width[c] - std::min(width[c], v.size()), ' ');
            out += right ? pad + v : v + pad;
            if (c + 1 < kJobColumnCount) out += "  ";
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        std::puts(out.c_str());
    };
    line("#", [&](int c) { return headers[c]; });
    for (int r = 0; r < rowCount; ++r)
        line(std::to_string(r + 1), [&](int c) { return rows[static_cast<size_t>(r)][static_cast<size_t>(c)]; });
    return kExitOk;
}

int CmdDelete(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--yes"}, {}, a)) return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "ROW|URL");
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    s.core->Initialize(false);
    JobListCore& core = *s.core;
    std::vector<JobId> ids;
    if (!ResolveJobs(core, a.words, ids)) return kExitUsage;
    s.prompt->deleteWithoutAsking = a.Has("--yes");
    if (!s.prompt->deleteWithoutAsking && !TerminalPrompt::Interactive()) return UsageError(IDS_CLI_NEED_YES);
    // From the last in the list to the first, each asked for until the answer is Yes to all; a
    // Cancel or a job that runs ends the choosing there. The jobs chosen go in one operation.
    std::sort(ids.begin(), ids.end(), [&](const JobId& x, const JobId& y) { return core.OrderOf(x) > core.OrderOf(y); });
    std::vector<JobId> going;
    bool asking = true;
    for (const JobId& id : ids) {
        if (asking) {
            const DeleteAnswer answer = s.prompt->ConfirmDelete(core.Stat(id)->url);
            if (answer == DeleteAnswer::Cancel) break;
            if (answer == DeleteAnswer::YesToAll) asking = false;
        }
        if (core.HasJob(id)) break;
        going.push_back(id);
    }
    return core.DeleteJobs(going) ? kExitOk : kExitFailed;
}

namespace {
int StartOrStop(const std::string& profile, const std::vector<std::string>& argv, bool start) {
    Args a;
    if (!ParseArgs(argv, {"--all"}, {}, a)) return kExitUsage;
    if (a.words.empty() && !a.Has("--all")) return UsageError(IDS_CLI_MISSING_ARGUMENT, "ROW...|--all");
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    JobListCore& core = *s.core;
    core.Initialize(false);
    std::vector<JobId> ids;
    if (a.Has("--all")) {
        for (const JobStat& st : core.Snapshot()) ids.push_back(st.id);
    } else if (!ResolveJobs(core, a.words, ids)) {
        return kExitUsage;
    }
    // Every mark of the command goes in one transaction; a row the store did not take is not
    // printed as done.
    if (start) {
        if (!core.QueueJobs(ids)) return kExitFailed;
    } else {
        std::vector<JobId> queued;
        for (const JobId& id : ids)
            if (core.Stat(id)->queued) queued.push_back(id);
        if (!core.SetQueuedMany(queued, false)) return kExitFailed;
        for (const JobId& id : queued) core.EditShown(id, [](JobStat& st) { st.statusText = LoadString(IDS_STOPPED); });
    }
    for (const JobId& id : ids) std::printf("%d  %s\n", RowNumber(core, id), FormatJobCell(*core.Stat(id), ColStatus).c_str());
    return kExitOk;
}
}  // namespace

int CmdStart(const std::string& profile, const std::vector<std::string>& argv) { return StartOrStop(profile, argv, true); }
int CmdStop(const std::string& profile, const std::vector<std::string>& argv) { return StartOrStop(profile, argv, false); }

}  // namespace qb::cli
