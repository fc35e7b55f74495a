/*
 * Turns a command's parsed arguments into checked values for one job or one run, then carries the
 * job's values into its record, the profile store or a local path. TakeJobOptions does the
 * checking, so ApplyJobOptions copies without testing again. StoreJobOptions writes what the
 * record holds, not what the options hold, and so needs ApplyJobOptions to have filled that record
 * first. The folder goes neither into the record nor into the store here: it takes effect through
 * FolderLocalFile. Run options end in RunOptions and touch no job.
 */
#include "cli/job_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli_context.h"
#include "cli/terminal_prompt.h"
#include "engine/file_placement.h"
#include "engine/job_list_core.h"
#include "engine/profile_store.h"
#include "engine/url_credentials.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

// An empty path stays empty for the caller to deal with, and a relative one comes back unchanged
// when getcwd fails, for example because the working directory does not fit the buffer.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// A whole number from `low` to `high`; nullopt after the range's complaint naming `what`.
std::optional<int64_t> WholeNumber(const std::string& text, const std::string& what, int64_t low, int64_t high) {
    // Nine digits at most keep std::stoll from throwing on overflow, and a sign or a space counts
    // as a non-digit.
    const bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
    const int64_t n = digits ? std::stoll(text) : -1;
    if (!digits || n < low || n > high) {
        Complain(FormatString(LoadString(IDS_CLI_OUT_OF_RANGE), {what, std::to_string(low), std::to_string(high)}));
        return std::nullopt;
    }
    return n;
}

// UsageError for a function that answers false.
bool Refused(uint32_t id, const std::string& detail = "") {
    UsageError(id, detail);
    return false;
}

// The engine's own bound on RETRY (engine/settings.def): "as often as allowed".
constexpr int64_t kMostRetries = 65535;

}  // namespace

// Works on the text's two halves in whole numbers, without floating point: "1.5" gives 1 * 1000 +
// 5 * 100 = 1500. ".5" is accepted as 500, while "5.", "." and the empty text are refused.
std::optional<uint32_t> ParseSeconds(const std::string& text) {
    const size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
    // Seven digits are enough for the limit of 1000000 and keep std::stoull far from overflow.
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) || whole.size() > 7 ||
        (dot != std::string::npos && fraction.empty()))
        return std::nullopt;
    uint64_t ms = (whole.empty() ? 0 : std::stoull(whole)) * 1000;
    // Milliseconds are as fine as the sockets wait; further digits are dropped.
    for (size_t i = 0, scale = 100; i < fraction.size() && i < 3; ++i, scale /= 10) ms += static_cast<uint64_t>(fraction[i] - '0') * scale;
    // Looks at the dropped digits too: "0.0004" comes to 0 ms but is above zero, so it is rounded
    // up to 1 below instead of being refused like "0.000".
    const bool aboveZero = ms > 0 || fraction.find_first_not_of('0') != std::string::npos;
    if (!aboveZero || ms > 1000000ull * 1000) return std::nullopt;
    return static_cast<uint32_t>(ms == 0 ? 1 : ms);
}

// Each refusal returns at once, after its complaint, and may leave `out` partly filled, so use it
// only after true.
bool TakeJobOptions(const Args& a, JobOptions& out) {
    out = JobOptions{};
    out.user = a.Value("--user");
    out.password = a.Value("--password");
    if (auto c = a.Value("--checksum")) {
        out.checksum = ParseChecksum(*c);
        if (!out.checksum) return Refused(IDS_CLI_BAD_CHECKSUM_FORMS, *c);
    }
    // -P and --dir are one option: the last given counts.
    for (auto it = a.options.rbegin(); it != a.options.rend(); ++it) {
        // Going from the end, the first match decides and the loop stops there. An earlier -P or
        // --dir is not looked at, even if its folder does not exist.
        if (it->first != "-P" && it->first != "--dir") continue;
        const std::string folder = Absolute(it->second);
        struct stat st{};
        // An empty value counts as a missing folder without asking stat, and something that exists
        // but is no directory gets ENOTDIR, so strerror has a reason to give in each case.
        const int why = folder.empty() ? ENOENT : ::stat(folder.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (why != 0) {
            Complain(FormatString(LoadString(IDS_CLI_NO_SUCH_FOLDER), {it->second, std::strerror(why)}));
            return false;
        }
        out.folder = folder;
        break;
    }
    if (auto t = a.Value("--tries")) {
        // As other programs count them: every try, the first included; 0 for no end.
        auto n = WholeNumber(*t, "--tries", 0, kMostRetries + 1);
        if (!n) return false;
        // RETRY counts only the tries after the first: --tries 1 stores 0, --tries 5 stores 4, and
        // 65536 reaches the bound of 65535, which is also what 0 stands for.
        out.retry = *n == 0 ? kMostRetries : *n - 1;
    }
    if (auto r = a.Value("--max-redirect")) {
        out.maxRedirect = WholeNumber(*r, "--max-redirect", 0, 65535);
        if (!out.maxRedirect) return false;
    }
    // Asked last, so that a mistake in the options above is reported before the user types a
    // password. The answer replaces one given with --password.
    if (a.Has("--ask-password")) {
        if (!out.user) return Refused(IDS_CLI_PASSWORD_NEEDS_USER);
        out.password = ReadSecretFromTerminal(FormatString(LoadString(IDS_CLI_PASSWORD_PROMPT), {*out.user}));
        if (!out.password) return Refused(IDS_CLI_NO_TERMINAL_FOR_PASSWORD);
    }
    if (out.password && !out.user) return Refused(IDS_CLI_PASSWORD_NEEDS_USER);
    return true;
}

// Only given options overwrite the record's fields. URLNAME must be set before the call, since its
// scheme decides about HTTPUSEAUTH.
void ApplyJobOptions(JobRecord& job, const JobOptions& o) {
    if (o.user) {
        job.USER = *o.user;
        // A user without a password keeps the scheme's default one, as a login in the URL does.
        if (o.password) job.PASS = *o.password;
        if (SchemeOfUrl(job.URLNAME) == UrlScheme::Http) job.HTTPUSEAUTH = 1;
    }
    if (o.checksum) job.CHECKSUM = ChecksumText(*o.checksum);
    if (o.retry) job.RETRY = *o.retry;
    if (o.maxRedirect) job.MAXREDIRECT = *o.maxRedirect;
}

// `o` only selects which keys are written. The first Put that fails stops the later ones through
// `ok &&`, and that false is handed to WriteTogether.
bool StoreJobOptions(ProfileStore& store, const JobRecord& job, const JobOptions& o) {
    return store.WriteTogether([&] {
        bool ok = true;
        if (o.user) {
            // The three login keys are written together even when only the user was given, so the
            // stored login matches the record.
            ok = ok && store.Put(job.URLNAME, job_key::USER, job.USER) && store.Put(job.URLNAME, job_key::PASS, job.PASS) &&
                 store.Put(job.URLNAME, job_key::HTTPUSEAUTH, job.HTTPUSEAUTH);
        }
        if (o.checksum) ok = ok && store.Put(job.URLNAME, job_key::CHECKSUM, job.CHECKSUM);
        if (o.retry) ok = ok && store.Put(job.URLNAME, job_key::RETRY, job.RETRY);
        if (o.maxRedirect) ok = ok && store.Put(job.URLNAME, job_key::MAXREDIRECT, job.MAXREDIRECT);
        return ok;
    });
}

std::optional<std::string> FolderLocalFile(const JobOptions& o, const std::string& url, const std::optional<std::string>& name) {
    if (!o.folder) return std::nullopt;
    // The folder is already absolute from TakeJobOptions, so "/data" and "a.iso" simply become
    // "/data/a.iso".
    if (name && !name->empty() && (*name)[0] != '/') return *o.folder + "/" + *name;
    return ProposeLocalPath(JobListCore::JobNameFromUrl(url), "", "", "", *o.folder);
}

bool TakeRunOptions(const Args& a, RunOptions& out) {
    out = RunOptions{};
    for (const char* name : {"--timeout", "--connect-timeout"}) {
        auto v = a.Value(name);
        if (!v) continue;
        auto ms = ParseSeconds(*v);
        if (!ms) return Refused(IDS_CLI_BAD_SECONDS, name);
        (std::string(name) == "--timeout" ? out.readTimeoutMs : out.connectTimeoutMs) = ms;
    }
    if (auto ca = a.Value("--ca-certificate")) {
        const std::string path = Absolute(*ca);
        // Read now, so that a file that is not there is said before any download starts.
        // Without waiting for a writer that never comes, should the name be a FIFO.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st{};
        const bool usable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const int why = fd < 0 ? errno : usable ? 0 : EISDIR;
        char byte;
        // Opening can succeed where reading fails, so one byte is tried. An empty file gives 0 and
        // still counts as readable.
        const bool readable = usable && ::read(fd, &byte, 1) >= 0;
        // errno is saved before close, which may change it.
        const int readWhy = usable && !readable ? errno : why;
        if (fd >= 0) ::close(fd);
        if (!readable) {
            Complain(FormatString(LoadString(IDS_CLI_CANT_READ), {*ca, std::strerror(readWhy)}));
            return false;
        }
        // Kept as an absolute path, while the complaint above shows the path as the user typed it.
        out.caFile = path;
    }
    return true;
}

}  // namespace qb::cli
