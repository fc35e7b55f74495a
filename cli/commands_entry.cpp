// batch, import, add -i, modify, bookmark.
#include "cli/commands_entry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "cli/cli_context.h"
#include "cli/command_table.h"
#include "engine/hand_over.h"
#include "engine/batch_pattern.h"
#include "engine/bookmarks.h"
#include "engine/html_links.h"
#include "engine/job_modify.h"
#include "engine/job_name.h"
#include "engine/url_list_file.h"
#include "platform/instance_channel.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

// A whole decimal number from `low` to `high`; false after a complaint naming `what`.
bool ParseNumber(const std::string& text, const std::string& what, uint64_t low, uint64_t high, uint64_t& out) {
    // Ten digits always fit in 64 bits, so std::stoull cannot throw. Signs, blanks and an empty
    // text are refused, and leading zeros count towards the ten.
    bool digits = !text.empty() && text.size() <= 10 &&
                  std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    uint64_t n = digits ? std::stoull(text) : 0;
    if (!digits || n < low || n > high) {
        Complain(FormatString(LoadString(IDS_CLI_OUT_OF_RANGE), {what, std::to_string(low), std::to_string(high)}));
        return false;
    }
    // Written only on success, so the caller's value survives a refusal.
    out = n;
    return true;
}

// The whole of a file, or of stdin for "-"; false after a complaint.
bool ReadInput(const std::string& path, std::string& text) {
    if (path == "-") {
        // Stream buffer iterators keep blanks and line breaks, which >> would skip.
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Complain(FormatString(LoadString(IDS_CLI_CANT_READ), {path, std::strerror(errno)}));
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) {
        Complain(FormatString(LoadString(IDS_CLI_CANT_READ), {path, std::strerror(errno)}));
        return false;
    }
    text = all.str();
    return true;
}

// Every URL is checked before the first is added: a list with a bad line adds nothing.
bool AllJobNames(const std::vector<std::pair<std::string, std::string>>& items) {
    for (const auto& [url, comment] : items)
        if (!IsJobName(url)) {
            // Stops at the first bad URL, so a list with several is complained of once.
            UsageError(IDS_URL_FORMATION, url);
            return false;
        }
    return true;
}

// Adds the URLs through the job list's direct add, printing the row of each job added; a URL
// already a job (or refused by the existing-file rule) is skipped, as the dialogs skip it.
int AddAll(const std::string& profile, const std::vector<std::pair<std::string, std::string>>& items,
           bool handOver, const std::string& page = "") {
    std::string holder, failure;
    // Declared before the session and therefore released after it: the profile stays held until
    // the store is closed.
    auto lock = ProfileLock::TryAcquire(profile, &holder, &failure);
    if (!lock) {
        // The desktop program holds the profile: the list goes to its Add URLs dialog.
        if (handOver && failure.empty()) {
            // An empty failure text means that someone holds the profile; with a lock file that
            // cannot be used there is nobody to send the list to.
            HandedOver links{true, page, {}};
            for (const auto& [url, comment] : items) links.links.push_back(HandedLink{url, comment, {}});
            if (SendToInstance(profile, EncodeHandOver(links))) {
                std::printf("%s\n", LoadString(IDS_CLI_HANDED_OVER).c_str());
                return kExitOk;
            }
        }
        // Also reached when sending fails: the holder did not take the list, so the profile counts
        // as busy and nothing was added.
        return ComplainNoHold(holder, failure);
    }
    Session s;
    // The hold is already in `lock`, so the session is opened without asking for the runner's.
    if (!OpenSession(profile, s)) return kExitUsage;
    s.core->Initialize(false);
    // One operation: the listed jobs' names and files are gathered once, and every record is
    // stored in one transaction, or none (the store's refusal is already said).
    auto ids = s.core->AddJobsFromUrls(items, !s.core->settings().ONLYADD);
    if (!ids) return kExitFailed;
    // An empty id stands for a URL that was skipped. The status is still kExitOk, even if every
    // URL was skipped.
    for (const JobId& id : *ids)
        if (id) std::printf("%d\n", RowNumber(*s.core, id));
    return kExitOk;
}

// "1 3-5,7": numbers of a list of `count` entries, 1-based, in the order given.
bool ParsePicks(const std::string& line, size_t count, std::vector<size_t>& picks) {
    // Commas become blanks, so "1, 3-5" gives two words. A range must be written without blanks:
    // "3 - 5" has "-" as a word of its own, which is refused. An empty line gives no picks and
    // succeeds.
    std::string text = line;
    std::replace(text.begin(), text.end(), ',', ' ');
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        size_t dash = w.find('-');
        uint64_t a = 0, b = 0;
        // Without a dash, substr takes the whole word and both ends are equal, so "7" is read as
        // 7-7. "3-5-7" leaves "5-7" as its end, which fails the digit test.
        std::string from = w.substr(0, dash), to = dash == std::string::npos ? from : w.substr(dash + 1);
        // At most nine digits on each side, so std::stoull cannot overflow.
        bool ok = !from.empty() && !to.empty() && from.size() <= 9 && to.size() <= 9 &&
                  std::all_of(from.begin(), from.end(), ::isdigit) && std::all_of(to.begin(), to.end(), ::isdigit);
        if (ok) {
            a = std::stoull(from);
            b = std::stoull(to);
            // Refuses 0, a reversed range such as 5-3 and anything past the end of the list.
            ok = a >= 1 && a <= b && b <= count;
        }
        if (!ok) {
            UsageError(IDS_CLI_BAD_PICK, w);
            return false;
        }
        // Repeats are kept: "2 1-3" gives the indexes 1, 0, 1, 2.
        for (uint64_t n = a; n <= b; ++n) picks.push_back(static_cast<size_t>(n - 1));
    }
    return true;
}

}  // namespace

// Expands the pattern and checks every URL before AddAll touches the profile, so a bad argument
// leaves the profile alone.
int CmdBatch(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {}, {"--digits", "--comment"}, a)) return kExitUsage;
    if (a.words.size() < 3) return UsageError(IDS_CLI_MISSING_ARGUMENT, "PATTERN FROM TO");
    if (a.words.size() > 3) return UsageError(IDS_CLI_TOO_MANY, a.words[3]);
    uint64_t first = 0, last = 0, digits = 0;
    // The upper limit of 1000000 also makes the casts to 32 bits below lossless.
    if (!ParseNumber(a.words[1], "FROM", 0, 1000000, first) || !ParseNumber(a.words[2], "TO", 0, 1000000, last) ||
        !ParseNumber(a.Value("--digits").value_or("0"), "--digits", 0, 10, digits))
        return kExitUsage;
    std::vector<std::string> urls;
    switch (ExpandBatchPattern(a.words[0], static_cast<uint32_t>(first), static_cast<uint32_t>(last),
                               static_cast<int32_t>(digits), urls)) {
    case BatchResult::NoStar: return UsageError(IDS_BATCH_NO_STAR, a.words[0]);
    case BatchResult::EmptyRange:
        Complain(FormatString(LoadString(IDS_BATCH_EMPTY_RANGE), {a.words[1], a.words[2]}));
        return kExitUsage;
    case BatchResult::TooMany:
        // Both ends count: 5 to 9 is 9 - 5 + 1 = 5 jobs.
        Complain(FormatString(LoadString(IDS_BATCH_TOO_MANY), {std::to_string(kBatchMaxJobs), std::to_string(last - first + 1)}));
        return kExitUsage;
    case BatchResult::Ok: break;
    }
    std::vector<std::pair<std::string, std::string>> items;
    // Every job of the batch gets the same comment.
    for (auto& u : urls) items.emplace_back(std::move(u), a.Value("--comment").value_or(""));
    if (!AllJobNames(items)) return kExitUsage;
    // A batch is not offered to a running desktop program; a profile held elsewhere ends in
    // kExitHeld.
    return AddAll(profile, items, false);
}

// Without --all or --pick this only prints the numbered links and never opens the profile. With
// one of them the chosen links go through the same check and add as a batch.
int CmdImport(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--images", "--all", "--pick"}, {"--base"}, a)) return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "FILE.html");
    if (a.words.size() > 1) return UsageError(IDS_CLI_TOO_MANY, a.words[1]);
    if (a.Has("--all") && a.Has("--pick")) return UsageError(IDS_CLI_ALL_OR_PICK);
    std::string html;
    if (!ReadInput(a.words[0], html)) return kExitUsage;
    const std::string page = a.Value("--base").value_or("");
    ImportedLinks found = ImportHtmlLinks(page, html);
    // Links first, then images: the order the dialog adds its selections in.
    std::vector<std::string> list = found.links;
    // Appended before any numbering, so --pick numbers match a plain listing only if --images was
    // given to both or to neither.
    if (a.Has("--images")) list.insert(list.end(), found.images.begin(), found.images.end());
    if (!a.Has("--all") && !a.Has("--pick")) {
        for (size_t i = 0; i < list.size(); ++i) std::printf("%zu  %s\n", i + 1, list[i].c_str());
        return kExitOk;
    }
    std::vector<size_t> picks;
    if (a.Has("--pick")) {
        // The choices and the prompt go to stderr, which leaves stdout to the rows that AddAll
        // prints.
        for (size_t i = 0; i < list.size(); ++i) std::fprintf(stderr, "%zu  %s\n", i + 1, list[i].c_str());
        std::fputs(LoadString(IDS_CLI_PICK_PROMPT).c_str(), stderr);
        // The prompt may lack a line break, and it must be visible before the program waits for
        // input.
        std::fflush(stderr);
        std::string line;
        std::getline(std::cin, line);
        if (!ParsePicks(line, list.size(), picks)) return kExitUsage;
    } else {
        for (size_t i = 0; i < list.size(); ++i) picks.push_back(i);
    }
    std::vector<std::pair<std::string, std::string>> items;
    for (size_t i : picks) items.emplace_back(list[i], "");
    if (!AllJobNames(items)) return kExitUsage;
    // The page is used only if the list is handed over; a direct add ignores it.
    return AddAll(profile, items, true, page);
}

int CmdAddEntry(const std::string& profile, const std::vector<std::string>& argv) {
    // The list's form is the one with -i given as an option (not as a value, nor after "--").
    std::vector<std::string> flags, valued;
    // Options with a placeholder take a value. Splitting by the full table lets an -i that follows
    // such an option count as its value and not as the list form.
    for (const auto& o : CliCommandOptions("add")) (o.value.empty() ? flags : valued).push_back(o.name);
    Args given;
    // The result is not examined, since this pass only looks for -i; the list form parses argv
    // again below.
    SplitArgs(argv, flags, valued, given);
    if (!given.Has("-i")) return CmdAdd(profile, argv);
    Args a;
    // Only -i is known here, so the list form refuses the other options of add.
    if (!ParseArgs(argv, {}, {"-i"}, a)) return kExitUsage;
    if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
    std::string text;
    if (!ReadInput(*a.Value("-i"), text)) return kExitUsage;
    auto items = ParseUrlList(text);
    if (!AllJobNames(items)) return kExitUsage;
    return AddAll(profile, items, true);
}

// Works under the runner's hold and takes one of two paths. A job that has started accepts only -n
// and --piece, while a new one has its whole record edited and checked by ModifyNewJob.
int CmdModify(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {}, {"--url", "-o", "--comment", "-n", "--piece"}, a)) return kExitUsage;
    if (a.words.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "ROW|URL");
    if (a.words.size() > 1) return UsageError(IDS_CLI_TOO_MANY, a.words[1]);
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    JobListCore& core = *s.core;
    core.Initialize(false);
    std::vector<JobId> ids;
    if (!ResolveJobs(core, a.words, ids)) return kExitUsage;
    // Exactly one word was given and ResolveJobs succeeded, so there is exactly one id.
    const JobId id = ids[0];
    // A copy, used as the key to the stored record; --url may change the job's own name later.
    const std::string name = core.Stat(id)->url;
    // Queued by an earlier command: the next run would start it with the record it read.
    if (core.HasJob(id) || core.IsQueued(id)) return UsageError(IDS_CLI_MODIFY_ACTIVE);
    uint64_t threads = 0, piece = 0;
    const bool started = JobHasStarted(*s.store, name);
    if (started) {
        if (a.Has("--url") || a.Has("-o") || a.Has("--comment")) return UsageError(IDS_CLI_MODIFY_STARTED);
        uint32_t p = 0, n = 0;
        // The stored values are the defaults, so an option that is not given changes nothing: with
        // 4 threads and a piece of 100 stored, --piece 200 passes on 200 and 4.
        ReadStartedJobValues(*s.store, name, p, n);
        threads = n;
        piece = p;
        if (a.Has("-n") && !ParseNumber(*a.Value("-n"), "-n", 1, 1000, threads)) return kExitUsage;
        if (a.Has("--piece") && !ParseNumber(*a.Value("--piece"), "--piece", 1, 1000000, piece)) return kExitUsage;
        // The small dialog refuses a stored 0 too: a piece of no size cannot be handed out.
        if (piece < 1 || threads < 1 || threads > 1000 || piece > 1000000) {
            Complain(FormatString(LoadString(IDS_CLI_OUT_OF_RANGE), {"--piece", "1", "1000000"}));
            return kExitUsage;
        }
        if (ModifyStartedJob(core, id, static_cast<uint32_t>(piece), static_cast<uint32_t>(threads)) == ModifyResult::StoreRefused)
            return kExitFailed;
    } else {
        // Starts from the stored record and replaces only the fields whose options were given.
        // Nothing is stored until ModifyNewJob, so a bad number further down leaves the job as it
        // was.
        JobRecord f = ReadJobRecord(*s.store, name);
        if (a.Has("--url")) f.URLNAME = *a.Value("--url");
        if (a.Has("-o")) f.LOCALFILE = *a.Value("-o");
        if (a.Has("--comment")) f.COMMENT = *a.Value("--comment");
        if (a.Has("-n")) {
            if (!ParseNumber(*a.Value("-n"), "-n", 1, 1000, threads)) return kExitUsage;
            f.MAXNUM = static_cast<uint32_t>(threads);
        }
        if (a.Has("--piece")) {
            // The lower limit is 0 here, while a started job needs at least 1.
            if (!ParseNumber(*a.Value("--piece"), "--piece", 0, 1000000, piece)) return kExitUsage;
            f.THREADSIZE = static_cast<uint32_t>(piece);
        }
        // Catches both an empty -o and a record that had no file name to begin with.
        if (f.LOCALFILE.empty()) return UsageError(IDS_CLI_MISSING_ARGUMENT, "-o");
        switch (ModifyNewJob(core, id, f)) {
        case ModifyResult::SameName: return UsageError(IDS_CLI_SAME_JOB, f.URLNAME);
        case ModifyResult::BadUrl: return UsageError(IDS_URL_FORMATION, f.URLNAME);
        case ModifyResult::NotModifiable: return UsageError(IDS_CLI_MODIFY_ACTIVE);
        case ModifyResult::Unchanged: return UsageError(IDS_CLI_MISSING_ARGUMENT, "-o");
        case ModifyResult::StoreRefused: return kExitFailed;  // the store's refusal is said already
        case ModifyResult::Done: break;
        }
    }
    // Read afresh from the core, because --url may have given the job another name than `name`.
    std::printf("%d  %s\n", RowNumber(core, id), core.Stat(id)->url.c_str());
    return kExitOk;
}

int CmdBookmark(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {}, {}, a)) return kExitUsage;
    const std::string sub = a.words.empty() ? "" : a.words[0];
    // The number of words wanted, the subcommand included: "add NAME URL" is 3. 0 marks an unknown
    // or absent subcommand.
    const size_t want = sub == "add" ? 3 : (sub == "delete" || sub == "get") ? 2 : sub == "list" ? 1 : 0;
    if (want == 0) return UsageError(IDS_CLI_BOOKMARK_USAGE);
    if (a.words.size() < want) return UsageError(IDS_CLI_MISSING_ARGUMENT, sub == "add" ? "NAME URL" : "N");
    // The words count from 0, so words[want] is the first one too many.
    if (a.words.size() > want) return UsageError(IDS_CLI_TOO_MANY, a.words[want]);

    if (sub == "list") {
        Session s;
        if (!OpenSession(profile, s)) return kExitUsage;
        Bookmarks b;
        b.Load(*s.store);
        std::vector<std::string> names, urls;
        b.Entries(names, urls);
        // names[i] belongs to urls[i]. The number printed is the N that get and delete expect.
        for (size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\t%s\n", i + 1, names[i].c_str(), urls[i].c_str());
        return kExitOk;
    }
    if (sub == "get") {
        // As choosing the bookmark's menu item: its URL becomes a job.
        Session s;
        if (!OpenSession(profile, s)) return kExitUsage;
        Bookmarks b;
        b.Load(*s.store);
        std::vector<std::string> names, urls;
        b.Entries(names, urls);
        uint64_t n = 0;
        // The empty list is tested first, because ParseNumber would complain of a range from 1 to
        // 0.
        if (names.empty() || !ParseNumber(a.words[1], "N", 1, names.size(), n)) {
            if (names.empty()) Complain(FormatString(LoadString(IDS_CLI_NO_BOOKMARK), {a.words[1]}));
            return kExitUsage;
        }
        const std::string url = urls[n - 1];
        if (!IsJobName(url)) return UsageError(IDS_URL_FORMATION, url);
        // Closes this session before AddAll takes the hold and opens the profile itself. `url` is
        // a copy and outlives the lists it came from.
        s = Session{};
        return AddAll(profile, {{url, ""}}, false);
    }
    // add and delete rewrite the lists, which a running desktop program keeps and writes whole.
    int held = kExitOk;
    Session s;
    if (!OpenRunnerSession(profile, s, held)) return held;
    Bookmarks b;
    b.Load(*s.store);
    if (sub == "add") {
        // A refused entry returns before Save, so the stored bookmarks stay as they were.
        if (!b.Append(a.words[1], a.words[2])) return UsageError(IDS_CLI_NO_LINE_FEED);
    } else {
        std::vector<std::string> names, urls;
        b.Entries(names, urls);
        uint64_t n = 0;
        if (names.empty()) {
            Complain(FormatString(LoadString(IDS_CLI_NO_BOOKMARK), {a.words[1]}));
            return kExitUsage;
        }
        // N is checked under the hold, against the same list that is then rewritten, so it cannot
        // shift in between through another holder.
        if (!ParseNumber(a.words[1], "N", 1, names.size(), n)) return kExitUsage;
        // N counts from 1 and the vectors from 0: N = 2 erases index 1. Both must lose the same
        // index, or the names after it would stand beside the wrong URLs.
        names.erase(names.begin() + static_cast<long>(n - 1));
        urls.erase(urls.begin() + static_cast<long>(n - 1));
        b.SetEntries(names, urls);
    }
    // Add and delete both end here, and a failed write gives kExitFailed with the store's own
    // text.
    if (!b.Save(*s.store)) {
        Complain(s.store->WriteFailureText());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace qb::cli
