#pragma once
// The JSON-RPC methods of `serve`: the method names, parameter order and result shapes that
// existing download front ends speak, mapped onto the job list. Everything here runs on the
// thread that owns the job list.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/rpc_get_request.h"
#include "engine/job_driver.h"
#include "engine/job_list_core.h"

namespace qb::cli {

// The calls one request may make (a batch, and the calls of each system.multicall in it).
inline constexpr size_t kMaxCalls = 1000;
struct OptionChangeResult;

class RpcMethods {
public:
    // `secret`: what the token must be; empty accepts any request.
    RpcMethods(JobListCore& core, std::string secret);

    // Answers a request body: one call or a batch of them. `tooLarge` answers the refusal of a
    // body over the size limit instead.
    std::string HandleText(const std::string& body);
    // Answers a call carried in a GET query; `script` is set when the answer is a script (JSONP).
    std::string HandleGet(const GetRequest& get, bool& script);
    // A secret is set: every call but the method lists must carry it.
    bool HasSecret() const { return !secret_.empty(); }
    static std::string TooLargeText();

    // Told each notification as its JSON text, for the WebSocket clients.
    void SetNotify(std::function<void(const std::string&)> n) { notify_ = std::move(n); }
    // Takes the driver's job ends (the notifications, a removal's last step); call once before the loop.
    void Attach(JobDriver& driver);
    // Notices the jobs that started since the last call (onDownloadStart).
    void Poll();
    // Set by aria2.shutdown.
    bool ShutdownRequested() const { return shutdown_; }

    static std::vector<std::string> MethodNames();

private:
    using json = nlohmann::json;
    json Call(const json& request);
    json Dispatch(const std::string& method, json params);
    bool Authorized(json& params) const;

    json AddUri(const json& params);
    json Remove(const json& params);
    json Pause(const json& params);
    json PauseAll();
    json Unpause(const json& params);
    json UnpauseAll();
    json TellStatus(const json& params);
    json TellActive(const json& params);
    json TellList(const json& params, bool stopped);
    json GetFiles(const json& params);
    json GetUris(const json& params);
    json GetServers(const json& params);
    json GetOption(const json& params);
    json ChangeOption(const json& params);
    json GetGlobalOption();
    json ChangeGlobalOption(const json& params);
    json GetGlobalStat();
    json PurgeDownloadResult();
    json RemoveDownloadResult(const json& params);
    json ChangePosition(const json& params);
    json MultiCall(const json& params);
    // Deletes the jobs a multicall's run of removes took, as one operation; a refused store turns
    // each of their answers in `out` into its error.
    void DeleteTakenJobs(json& out);

    JobId IdOf(const json& params) const;  // the job of params[0]'s GID; throws when none
    // `keys`: the keys asked for (all when not a non-empty array); the pieces of a running
    // download are read from its map only when they are among them.
    json StatusOf(const JobStat& st, const std::string& status, const json& keys = json()) const;
    json Filtered(const json& status, const json& keys) const;
    void Notify(const char* method, const std::string& gid);
    void OnJobEnded(const JobId& id, bool finished);
    void StoreOrThrow();
    // Fails the call with the first refused option, or the store's refusal.
    static void ThrowUnlessChanged(const OptionChangeResult& r);

    JobListCore& core_;
    std::string secret_;
    std::string sessionId_;  // random for each serve, as getSessionInfo tells it
    std::function<void(const std::string&)> notify_;
    std::set<std::string> removing_;  // GIDs whose run is to end in their removal
    std::set<std::string> active_;    // GIDs seen running at the last Poll
    // Removed downloads, kept as results until purged, in the order they were removed.
    std::vector<JobStat> removed_;
    // Within a multicall, the jobs its removes took, deleted together once the run of removes ends:
    // each with the place of its answer and whether it was a remove (told, and kept as removed).
    struct Taken {
        JobId id;
        size_t answer;
        bool removal;
    };
    bool takingRemovals_ = false;
    size_t answerAt_ = 0;
    std::vector<Taken> taken_;
    std::set<std::string> takenIds_;
    bool shutdown_ = false;
};

}  // namespace qb::cli
