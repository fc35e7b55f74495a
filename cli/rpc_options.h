#pragma once
// serve's option sets: the options of this interface that the engine has an equivalent for,
// under their names there, read from and written to the settings and the jobs' records through
// the engine's one write path of each (JobListCore::ChangeSettings, ModifyJobOptions).
#include <string>

#include <nlohmann/json.hpp>

#include "engine/job_list_core.h"

namespace qb::cli {

// The outcome of a change: badOption names the first option whose value was refused (nothing
// was changed then); storeFailure is the store's refusal text when it could not be written.
struct OptionChangeResult {
    std::string badOption;
    std::string storeFailure;
    bool ok() const { return badOption.empty() && storeFailure.empty(); }
};

// getGlobalOption: every global option we have, values as strings.
nlohmann::json GlobalOptions(const JobListCore& core);
// getOption: a job's options, its own where it has them and the global ones otherwise.
nlohmann::json JobOptionsOf(JobListCore& core, const JobId& id);
// changeGlobalOption and changeOption. Names that are not options here, and options that cannot
// change (dir and out of a job, continue), are passed over as the other side of this interface
// passes over what it does not know.
OptionChangeResult ChangeGlobalOptions(JobListCore& core, const nlohmann::json& options);
OptionChangeResult ChangeJobOptions(JobListCore& core, const JobId& id, const nlohmann::json& options);

// The names the option sets hold, each once: for a client that asks which are known.
std::vector<std::string> GlobalOptionNames();
std::vector<std::string> JobOptionNames();

}  // namespace qb::cli
