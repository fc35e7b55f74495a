/*
 * Shared helpers for the commands: reporting on stderr, opening a profile, and turning arguments
 * into job ids and request data. ParseArgs, ResolveJobs, TakeRequestOptions and the session
 * openers complain themselves, so a caller that gets false only has to return an exit status. Both
 * openers go through one Open, which moves the hold, store and core into the caller's Session once
 * the engine has succeeded. AllowProfileReset sets a process-wide flag that Open reads, so it must
 * be called before a session is opened.
 */
#include "cli/cli_context.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "engine/cookie_file.h"
#include "engine/engine.h"
#include "engine/job_url.h"
#include "engine/url_credentials.h"
#include "platform/profile_lock.h"
#include "resources/string_table.h"

namespace qb::cli {

std::string JsonEscape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Unsigned, because a plain char may be signed and a byte from 0x80 up would then compare
        // as less than 0x20.
        const auto c = static_cast<unsigned char>(s[i]);
        // A C1 control (0xC2 0x80..0x9F) is written as its code point, as DEL is, so that the
        // text read raw from a terminal cannot steer it either.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(s[i + 1]) >= 0x80) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(s[i + 1]));
            out += buf;
            // The second byte is already written, so the loop must not see it again.
            ++i;
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                // Other bytes from 0x80 up are copied as they are, so longer UTF-8 sequences pass
                // through whole.
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

void Complain(const std::string& text) { std::fprintf(stderr, "quillaby-cli: %s\n", text.c_str()); }

int UsageError(uint32_t id, const std::string& detail) {
    // The complaint stays one line whatever the argument held.
    std::string shown;
    for (char c : detail) {
        if (c == '\n') shown += "\\n";
        else if (c == '\r') shown += "\\r";
        else shown += c;
    }
    const std::string text = LoadString(id);
    // A text with %1 takes the detail there even when it is empty; the colon form is for texts
    // without a place for it.
    if (text.find("%1") != std::string::npos) Complain(FormatString(text, {shown}));
    else Complain(shown.empty() ? text : text + ": " + shown);
    return kExitUsage;
}

bool ParseArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued, Args& out, size_t wordsBeforeValues) {
    const auto error = SplitArgs(argv, flags, valued, out, wordsBeforeValues);
    if (error) UsageError(error->id, error->option);
    return !error;
}

namespace {

// Never cleared once set; Open hands it to the engine as setAsideDamaged.
bool g_resetAllowed = false;

// The complaint for a profile that did not open; the exit status.
int ComplainNotOpened(const engine::OpenedProfile& p) {
    switch (p.failure) {
    case engine::OpenFailure::Busy: return ComplainNoHold(p.holder, "");
    // ComplainNoHold chooses by whether the failure text is empty, so the "?" is shown only when
    // there is no detail.
    case engine::OpenFailure::LockUnopenable: return ComplainNoHold("?", p.detail);
    case engine::OpenFailure::Damaged:
        Complain(FormatString(LoadString(IDS_CLI_STORE_DAMAGED), {p.detail}));
        return kExitUsage;
    case engine::OpenFailure::CantSetAside:
        Complain(FormatString(LoadString(IDS_STORE_CANT_SET_ASIDE), {p.detail}));
        return kExitUsage;
    case engine::OpenFailure::Unopenable:
    // None shares the general message, so a failure without a stated reason still gets a
    // complaint.
    case engine::OpenFailure::None: break;
    }
    return UsageError(IDS_CANT_OPEN_PROFILE, p.detail);
}

// Writes `status` only on failure. `s` is expected to be empty, because the new prompt and sound
// replace the old ones before an earlier core would be released.
bool Open(const std::string& profileDir, Session& s, bool holdRunner, int& status) {
    s.prompt = std::make_unique<TerminalPrompt>();
    s.sound = std::make_unique<SilentSound>();
    engine::OpenOptions options;
    options.holdRunner = holdRunner;
    options.setAsideDamaged = g_resetAllowed;
    // A CLI process ends, its queue must not: the next `run` takes up what is marked.
    options.recordQueued = true;
    options.warnings = [](const std::string& text) { Complain(text); };
    engine::OpenedProfile p = engine::Open(profileDir, *s.prompt, *s.sound, options);
    // Said before the result is checked, so the user learns where the old store went even if
    // opening then fails.
    if (!p.keptAsideAs.empty()) Complain(FormatString(LoadString(IDS_STORE_KEPT_ASIDE), {p.keptAsideAs}));
    if (!p) {
        status = ComplainNotOpened(p);
        return false;
    }
    s.hold = std::move(p.hold);
    s.store = std::move(p.store);
    s.core = std::move(p.core);
    return true;
}

}  // namespace

void AllowProfileReset() { g_resetAllowed = true; }

bool OpenSession(const std::string& profileDir, Session& s) {
    // The exact status is dropped here; a caller that must tell a held profile from other failures
    // needs OpenRunnerSession.
    int status = kExitOk;
    return Open(profileDir, s, false, status);
}

bool OpenRunnerSession(const std::string& profileDir, Session& s, int& status) {
    return Open(profileDir, s, true, status);
}

int ComplainNoHold(const std::string& holder, const std::string& failure) {
    // A failure text takes precedence, and the holder is then ignored.
    if (!failure.empty()) {
        Complain(FormatString(LoadString(IDS_CLI_LOCK_UNOPENABLE), {failure}));
        return kExitUsage;
    }
    Complain(FormatString(LoadString(IDS_CLI_PROFILE_BUSY), {holder}));
    return kExitHeld;
}

// With both flags of a pair the later test wins, whatever their order on the command line: --keep
// beats --replace and --no-follow beats --follow. With neither, the prompt's answer stays as it
// was.
void ApplyAnswerFlags(const Args& a, TerminalPrompt& p) {
    if (a.Has("--replace")) p.overwriteAnswer = true;
    if (a.Has("--keep")) p.overwriteAnswer = false;
    if (a.Has("--follow")) p.redirectAnswer = true;
    if (a.Has("--no-follow")) p.redirectAnswer = false;
}

bool WellFormedUrl(const std::string& url) {
    // The workers connect with the URL without its login, so that is the one to judge.
    JobRecord r;
    JobUrl parts;
    return ParseJobUrl(ApplyUrlSetup(r, url, DownloadSettings{}) ? r.REALURLNAME : url, parts);
}

// A word made only of digits is a row, anything else is looked up by the job name made from it.
// Ids are appended to `ids`, and those found before a bad word stay there.
bool ResolveJobs(const JobListCore& core, const std::vector<std::string>& words, std::vector<JobId>& ids) {
    for (const auto& w : words) {
        bool number = !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
        JobId id;
        if (number) {
            // Ten digits or more become 0, which is out of range, so std::stoull cannot overflow
            // and throw. Row 3 is place 2 in the core.
            unsigned long long n = w.size() > 9 ? 0 : std::stoull(w);
            if (n >= 1 && n <= static_cast<unsigned long long>(core.JobCount())) id = core.StatAt(static_cast<int>(n - 1)).id;
        } else {
            id = core.FindByName(JobListCore::JobNameFromUrl(w));
        }
        if (!id) {
            UsageError(IDS_CLI_NO_SUCH_ROW, w);
            return false;
        }
        // A job named twice, say by row and by URL, is taken once, at its first place.
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return true;
}

int RowNumber(const JobListCore& core, const JobId& id) { return core.OrderOf(id) + 1; }

// Starts from an empty request and applies the options in the order of a.options. After a refusal
// `out` may still hold the headers added before it.
bool TakeRequestOptions(const Args& a, const std::string& url, JobRequest& out) {
    out = JobRequest{};
    std::string error;
    // Says which option or header name was refused; a value may be a credential and is not repeated.
    auto refuse = [&](const std::string& what) {
        // Cuts at the first colon or at 80 characters, whichever is sooner: "X-Key: abc" is shown
        // as "X-Key". Without a colon find gives npos and the 80 applies.
        std::string shown = what.substr(0, std::min(what.find(':'), size_t{80}));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
        UsageError(IDS_CLI_BAD_HEADER, shown);
        return false;
    };
    for (const auto& [name, value] : a.options) {
        if (name == "--header") {
            // Only --header passes its value to refuse, as the header's name is inside it; the
            // others pass the option's name.
            if (!AddRequestHeader(out, value, error)) return refuse(value);
        } else if (name == "--cookie") {
            if (!AddRequestHeader(out, "Cookie: " + value, error)) return refuse(name);
        } else if (name == "-U" || name == "--user-agent") {
            if (!AddRequestHeader(out, "User-Agent: " + value, error)) return refuse(name);
        } else if (name == "--referer") {
            if (!AddRequestHeader(out, "Referer: " + value, error)) return refuse(name);
        } else if (name == "--load-cookies") {
            std::ifstream in(value, std::ios::binary);
            std::ostringstream all;
            // An empty file sets the fail bit on `all`, not on `in`, so it counts as read and
            // simply gives no cookies.
            if (in) all << in.rdbuf();
            if (!in || in.bad()) {
                Complain(FormatString(LoadString(IDS_CLI_CANT_READ), {value, std::strerror(errno)}));
                return false;
            }
            const std::string cookies = CookiesForUrl(all.str(), url, static_cast<int64_t>(std::time(nullptr)));
            // No matching cookie is not an error; the request just gets no Cookie header from this
            // file.
            if (!cookies.empty() && !AddRequestHeader(out, "Cookie: " + cookies, error)) return refuse(name);
        }
    }
    return true;
}

}  // namespace qb::cli
