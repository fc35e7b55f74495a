#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "cli/cli_args.h"
#include "cli/terminal_prompt.h"
#include "platform/profile_lock.h"

namespace qb::cli {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // a job that ran did not finish
inline constexpr int kExitUsage = 2;    // bad input (usage, malformed URL, unknown row); nothing was changed
inline constexpr int kExitHeld = 3;     // another process holds the profile
inline constexpr int kExitLocalFile = 4;  // a local file or folder could not be made or written
inline constexpr int kExitInterrupted = 130;  // Ctrl-C (128 + SIGINT); the jobs' progress is kept

// Prints "quillaby-cli: TEXT" on stderr.
void Complain(const std::string& text);
// Complain with a string-table text and an optional detail (line breaks shown as \n, \r), put
// in place of the text's %1, or after it; returns kExitUsage.
int UsageError(uint32_t id, const std::string& detail = "");

// SplitArgs with its error complained of; false after the complaint.
bool ParseArgs(const std::vector<std::string>& argv, const std::vector<std::string>& flags,
               const std::vector<std::string>& valued, Args& out, size_t wordsBeforeValues = kOptionsAnywhere);

// The opened profile and the job list on it.
// Released in the safe order: the job list, the prompt and sound it uses, the store, the hold.
struct Session {
    std::unique_ptr<ProfileLock> hold;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<TerminalPrompt> prompt;
    std::unique_ptr<SilentSound> sound;
    std::unique_ptr<JobListCore> core;
};
// Opens the store and builds the job list as at start-up. False (after a complaint) on failure; a
// damaged store is refused unless AllowProfileReset was called, and then kept aside for a fresh one.
bool OpenSession(const std::string& profileDir, Session& s);
// The same with the runner's hold, which a command needs to run jobs or change the job list (a
// runner holds the list in memory and would overwrite a change made beside it). On failure
// `status` is the exit status to end with.
bool OpenRunnerSession(const std::string& profileDir, Session& s, int& status);
// `s` as the inside of a JSON string: quotes, backslashes and control characters escaped.
std::string JsonEscape(const std::string& s);
// The global option --reset-profile: the user agreed to keep a damaged store aside.
void AllowProfileReset();

// The complaint for a hold not had: another process's (its pid), or the lock file's own trouble.
// Returns the exit status: kExitHeld for a holder, kExitUsage for a lock file that cannot be used.
int ComplainNoHold(const std::string& holder, const std::string& failure);
// The answers that flags give to the engine's questions (--replace/--keep, --follow/--no-follow).
void ApplyAnswerFlags(const Args& a, TerminalPrompt& p);

// False for an http, https or ftp URL that the workers could not connect with (no host, a bad
// port, ...): refused as bad input instead of becoming a job that can only fail.
bool WellFormedUrl(const std::string& url);

// Resolves ROW (a place in the list, from 1) or URL arguments to the jobs' ids; false after a
// complaint.
bool ResolveJobs(const JobListCore& core, const std::vector<std::string>& words, std::vector<JobId>& ids);
// The number a job's row has in the CLI's output: its place in the list, from 1.
int RowNumber(const JobListCore& core, const JobId& id);

// The options of add and get that give a job its own request data, as curl and wget name them.
inline const std::vector<std::string> kRequestOptions = {"--header", "-U", "--user-agent", "--referer", "--cookie", "--load-cookies"};
// The request data those options give the job of `url`: --header lines (repeatable; a Cookie,
// User-Agent or Referer line counts as those), -U/--user-agent, --referer, --cookie and the
// cookies of a --load-cookies file that match the URL. False after a complaint.
bool TakeRequestOptions(const Args& a, const std::string& url, JobRequest& out);

int CmdAdd(const std::string& profile, const std::vector<std::string>& argv);
int CmdList(const std::string& profile, const std::vector<std::string>& argv);
int CmdDelete(const std::string& profile, const std::vector<std::string>& argv);
int CmdStart(const std::string& profile, const std::vector<std::string>& argv);
int CmdStop(const std::string& profile, const std::vector<std::string>& argv);
// set's VALUE may start with '-' (a text, a position left of the screen): after its KEY every
// argument is a word.
inline constexpr size_t kSetWordsBeforeValue = 1;

int CmdShow(const std::string& profile, const std::vector<std::string>& argv);
int CmdSet(const std::string& profile, const std::vector<std::string>& argv);
int CmdRun(const std::string& profile, const std::vector<std::string>& argv);
int CmdGet(const std::string& profile, const std::vector<std::string>& argv);
int CmdServe(const std::string& profile, const std::vector<std::string>& argv);

}  // namespace qb::cli
