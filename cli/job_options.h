#pragma once
// The options of get and add that give one job its own login, folder, digest, retries and
// redirects, and get's settings for its run: read from the arguments once, applied to a new
// job's record, or stored for a job that exists.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "engine/checksum.h"
#include "engine/job_record.h"

namespace qb {
class ProfileStore;
}

namespace qb::cli {

// The options (with a value, and flags) this file reads, for a command's ParseArgs.
inline const std::vector<std::string> kJobOptionsValued = {"--user", "--password", "--checksum", "-P", "--dir", "--tries", "--max-redirect"};
inline const std::vector<std::string> kJobOptionsFlags = {"--ask-password"};
// get's own: for its one run.
inline const std::vector<std::string> kRunOptionsValued = {"--timeout", "--connect-timeout", "--ca-certificate"};

struct JobOptions {
    std::optional<std::string> user, password;  // --user, --password or --ask-password
    std::optional<ExpectedDigest> checksum;     // --checksum
    std::optional<std::string> folder;          // -P/--dir: an existing folder, absolute
    std::optional<int64_t> retry;               // --tries N as the job's RETRY (N - 1)
    std::optional<int64_t> maxRedirect;         // --max-redirect
    // Whether any option here was given.
    bool Any() const { return user || password || checksum || folder || retry || maxRedirect; }
};

// Reads them from `a` (the last of a repeated option counts); --ask-password asks on the terminal
// now. False after a complaint: every refusal is bad input (kExitUsage).
bool TakeJobOptions(const Args& a, JobOptions& out);
// Into a new job's record: the login (and, for http and https, that it is sent; a user without a
// password keeps the record's), the digest, the retries and the redirects.
void ApplyJobOptions(JobRecord& job, const JobOptions& o);
// The same for a job already stored, in one transaction. False when the store refused.
bool StoreJobOptions(ProfileStore& store, const JobRecord& job, const JobOptions& o);
// The local file for a new job of `url` in o.folder: `name` (relative, as -o gave it) there, or
// the name the URL gives. Nullopt without a folder.
std::optional<std::string> FolderLocalFile(const JobOptions& o, const std::string& url, const std::optional<std::string>& name);

struct RunOptions {
    std::optional<uint32_t> readTimeoutMs, connectTimeoutMs;  // --timeout, --connect-timeout
    std::optional<std::string> caFile;                        // --ca-certificate: readable
};
bool TakeRunOptions(const Args& a, RunOptions& out);

// "N", "N.F" seconds above 0 and at most 1000000, as milliseconds (at least 1).
std::optional<uint32_t> ParseSeconds(const std::string& text);

}  // namespace qb::cli
