// The JSON-RPC methods of `serve`. Numbers go out as decimal strings and a job's GID is its
// JOBID, as the front ends of this interface expect.
#include "cli/rpc_methods.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "cli/cli_context.h"
#include "cli/rpc_error_code.h"
#include "cli/rpc_options.h"
#include "engine/checksum.h"
#include "engine/file_placement.h"
#include "engine/job_name.h"
#include "engine/job_request.h"
#include "engine/line_list.h"
#include "engine/printable_text.h"
#include "engine/profile_store.h"
#include "engine/rate_limit.h"
#include "engine/settings.h"
#include "engine/url_file_name.h"
#include "platform/user_dirs.h"
#include "quillaby_version.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

using json = nlohmann::json;

// The error codes of this interface: 1 for every refusal of a call, the JSON-RPC ones for the rest.
constexpr int kCallError = 1;
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kInvalidParams = -32602;

struct RpcError {
    int code;
    std::string message;
};

[[noreturn]] void Fail(uint32_t id, std::initializer_list<std::string> args = {}) {
    throw RpcError{kCallError, FormatString(LoadString(id), args)};
}

// Compares without stopping at the first difference, so the time taken tells nothing of the secret.
bool SameSecret(const std::string& given, const std::string& secret) {
    unsigned char diff = given.size() == secret.size() ? 0 : 1;
    for (size_t i = 0; i < secret.size(); ++i) diff |= static_cast<unsigned char>(secret[i] ^ (i < given.size() ? given[i] : 0));
    return diff == 0;
}

std::string Num(int64_t v) { return std::to_string(v < 0 ? 0 : v); }

const char* const kMethods[] = {
    "aria2.addUri", "aria2.addTorrent", "aria2.addMetalink", "aria2.remove", "aria2.forceRemove",
    "aria2.pause", "aria2.pauseAll", "aria2.forcePause", "aria2.forcePauseAll", "aria2.unpause",
    "aria2.unpauseAll", "aria2.tellStatus", "aria2.getUris", "aria2.getFiles", "aria2.getPeers",
    "aria2.getServers", "aria2.tellActive", "aria2.tellWaiting", "aria2.tellStopped", "aria2.changePosition",
    "aria2.changeUri", "aria2.getOption", "aria2.changeOption", "aria2.getGlobalOption",
    "aria2.changeGlobalOption", "aria2.getGlobalStat", "aria2.purgeDownloadResult",
    "aria2.removeDownloadResult", "aria2.getVersion", "aria2.getSessionInfo", "aria2.shutdown",
    "aria2.forceShutdown", "aria2.saveSession", "system.multicall", "system.listMethods",
    "system.listNotifications",
};
const char* const kNotifications[] = {
    "aria2.onDownloadStart", "aria2.onDownloadPause", "aria2.onDownloadStop",
    "aria2.onDownloadComplete", "aria2.onDownloadError", "aria2.onBtDownloadComplete",
};

// The status word of a job.
std::string StatusWord(JobStatus s) {
    switch (s) {
    case JobStatus::Running:
    case JobStatus::Stopping: return "active";
    case JobStatus::Waiting: return "waiting";
    case JobStatus::Ready:
    case JobStatus::Stopped: return "paused";
    case JobStatus::Finished: return "complete";
    case JobStatus::Failed: return "error";
    }
    return "paused";
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The schemes a job downloads from; any other (file:, data:, a scheme of the desktop) is no URL
// to add from outside.
bool DownloadScheme(const std::string& url) {
    const size_t colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

// The calls one request makes: those of a batch and those inside each system.multicall.
size_t CallCount(const json& request) {
    const auto one = [](const json& call) -> size_t {
        if (!call.is_object() || call.value("method", json()) != "system.multicall") return 1;
        const json params = call.value("params", json());
        if (!params.is_array() || params.empty() || !params[0].is_array()) return 1;
        return 1 + params[0].size();
    };
    if (!request.is_array()) return one(request);
    size_t n = request.size();
    for (const auto& call : request) n += one(call) - 1;
    return n;
}

// `dir` (absolute) is one of the folders or below one, after links and .. are resolved as far
// as the folders exist.
bool InsideFolders(const std::string& dir, const std::vector<std::string>& folders) {
    namespace fs = std::filesystem;
    if (dir.empty() || dir[0] != '/') return false;
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(fs::path(dir), ec);
    if (ec) return false;
    for (const auto& f : folders) {
        if (f.empty() || f[0] != '/') continue;
        const fs::path root = fs::weakly_canonical(fs::path(f), ec);
        if (ec) continue;
        auto r = root.begin(), t = target.begin();
        for (; r != root.end() && t != target.end() && *r == *t; ++r, ++t) {}
        // weakly_canonical may end a folder with an empty element for a trailing slash.
        while (r != root.end() && r->empty()) ++r;
        if (r == root.end()) return true;
    }
    return false;
}

// Whether a filter of keys (none: every key) asks for `key`.
bool Wanted(const json& keys, const char* key) {
    if (!keys.is_array() || keys.empty()) return true;
    return std::any_of(keys.begin(), keys.end(), [&](const json& k) { return k.is_string() && k.get<std::string>() == key; });
}

const json& Param(const json& params, size_t i) {
    static const json kNull;
    return params.is_array() && i < params.size() ? params[i] : kNull;
}

std::string TextOption(const json& options, const char* key) {
    if (!options.is_object() || !options.contains(key)) return {};
    const json& v = options[key];
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    Fail(IDS_RPC_BAD_OPTION, {key, v.type_name()});
}

// The job's own request data from addUri's options: header (a line or an array of lines, taken as
// --header takes them), referer and user-agent; bad input fails the call before anything is made.
JobRequest RequestOption(const json& options) {
    JobRequest request;
    if (!options.is_object()) return request;
    std::vector<std::string> lines;
    if (options.contains("header")) {
        const json& h = options["header"];
        if (h.is_string()) {
            lines.push_back(h.get<std::string>());
        } else if (h.is_array()) {
            for (const json& line : h) {
                if (!line.is_string()) Fail(IDS_RPC_BAD_OPTION, {"header", line.type_name()});
                lines.push_back(line.get<std::string>());
            }
        } else {
            Fail(IDS_RPC_BAD_OPTION, {"header", h.type_name()});
        }
    }
    for (const auto& line : lines) {
        std::string error;
        if (!AddRequestHeader(request, line, error)) Fail(IDS_RPC_BAD_OPTION, {"header", line});
    }
    const std::string referer = TextOption(options, "referer");
    const std::string agent = TextOption(options, "user-agent");
    if (!referer.empty()) request.referer = referer;
    if (!agent.empty()) request.userAgent = agent;
    if (!IsSafeRequestText(request.referer, kJobHeaderLineMax)) Fail(IDS_RPC_BAD_OPTION, {"referer", request.referer});
    if (!IsSafeRequestText(request.userAgent, kJobHeaderLineMax)) Fail(IDS_RPC_BAD_OPTION, {"user-agent", request.userAgent});
    return request;
}

// "pause": "true" or "false" (a JSON boolean is taken too).
bool PauseOption(const json& options) {
    if (!options.is_object() || !options.contains("pause")) return false;
    const json& v = options["pause"];
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_string() && v.get<std::string>() == "true") return true;
    if (v.is_string() && v.get<std::string>() == "false") return false;
    Fail(IDS_RPC_BAD_OPTION, {"pause", v.is_string() ? v.get<std::string>() : std::string(v.type_name())});
}

uint32_t Connections(const std::string& key, const std::string& text) {
    bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    uint32_t n = digits ? static_cast<uint32_t>(std::stoul(text)) : 0;
    if (n < 1 || n > 1000) Fail(IDS_RPC_BAD_OPTION, {key, text});
    return n;
}

int64_t Rate(const std::string& key, const std::string& text) {
    auto r = ParseRate(text);
    if (!r) Fail(IDS_RPC_BAD_OPTION, {key, text});
    return *r;
}

// "sha-256=hex" as these front ends write it, or our own "sha256=hex".
std::string Checksum(const std::string& text) {
    std::string t = text;
    size_t eq = t.find('=');
    if (eq != std::string::npos) {
        std::string alg = t.substr(0, eq);
        alg.erase(std::remove(alg.begin(), alg.end(), '-'), alg.end());
        t = alg + t.substr(eq);
    }
    auto d = ParseChecksum(t);
    if (!d) Fail(IDS_RPC_BAD_OPTION, {"checksum", text});
    return ChecksumText(*d);
}

// The deepest nesting of arrays and objects in `text`, strings skipped. The parser and the value
// it builds recurse on nesting, so a request nested without end is refused before it is parsed.
size_t NestingDepth(const std::string& text) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}
constexpr size_t kMaxNesting = 64;

// 160 random bits as 40 lower-case hex digits.
std::string NewSessionId() {
    std::random_device device;
    static const char kHex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 5; ++i) {
        uint32_t v = device();
        for (int k = 0; k < 8; ++k, v >>= 4) id += kHex[v & 15];
    }
    return id;
}

}  // namespace

RpcMethods::RpcMethods(JobListCore& core, std::string secret)
    : core_(core), secret_(std::move(secret)), sessionId_(NewSessionId()) {}

std::vector<std::string> RpcMethods::MethodNames() { return {std::begin(kMethods), std::end(kMethods)}; }

void RpcMethods::Attach(JobDriver& driver) {
    driver.SetEndedHandler([this](const JobEnd& end) { OnJobEnded(end.stat.id, end.finished); });
}

std::string RpcMethods::TooLargeText() {
    json r = {{"jsonrpc", "2.0"}, {"id", nullptr},
              {"error", {{"code", kInvalidRequest}, {"message", LoadString(IDS_RPC_TOO_LARGE)}}}};
    return r.dump();
}

std::string RpcMethods::HandleText(const std::string& body) {
    json request = NestingDepth(body) > kMaxNesting ? json(json::value_t::discarded) : json::parse(body, nullptr, false);
    if (request.is_discarded()) {
        json r = {{"jsonrpc", "2.0"}, {"id", nullptr},
                  {"error", {{"code", kParseError}, {"message", LoadString(IDS_RPC_PARSE_ERROR)}}}};
        return r.dump();
    }
    // Past the bound one answer stands for the whole request, and none of its calls is made.
    if (CallCount(request) > kMaxCalls) {
        json r = {{"jsonrpc", "2.0"}, {"id", nullptr},
                  {"error", {{"code", kInvalidRequest},
                             {"message", FormatString(LoadString(IDS_RPC_BATCH_TOO_LARGE), {std::to_string(kMaxCalls)})}}}};
        return r.dump();
    }
    if (request.is_array()) {
        json out = json::array();
        for (const auto& one : request) out.push_back(Call(one));
        return out.dump();
    }
    return Call(request).dump();
}

std::string RpcMethods::HandleGet(const GetRequest& get, bool& script) {
    json request = {{"jsonrpc", "2.0"}};
    if (get.method) request["method"] = *get.method;
    if (get.id) request["id"] = *get.id;
    json r;
    if (get.params) {
        json params = NestingDepth(*get.params) > kMaxNesting ? json(json::value_t::discarded)
                                                              : json::parse(*get.params, nullptr, false);
        if (params.is_discarded()) {
            r = {{"jsonrpc", "2.0"}, {"id", nullptr},
                 {"error", {{"code", kParseError}, {"message", LoadString(IDS_RPC_PARSE_ERROR)}}}};
        } else {
            request["params"] = std::move(params);
        }
    }
    if (get.badParams)
        r = {{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", kParseError}, {"message", LoadString(IDS_RPC_PARSE_ERROR)}}}};
    if (r.is_null()) r = Call(request);
    script = !get.callback.empty();
    return script ? get.callback + "(" + r.dump() + ")" : r.dump();
}

json RpcMethods::Call(const json& request) {
    // An id is echoed only when it is a plain value: a nested one could be deep enough to exhaust
    // the stack of the writer.
    json id = request.is_object() && request.contains("id") ? request["id"] : json(nullptr);
    if (!id.is_string() && !id.is_number()) id = nullptr;
    json r = {{"jsonrpc", "2.0"}, {"id", id}};
    try {
        // A call without an id (a notification in JSON-RPC's terms) is refused unrun, as the
        // front ends of this interface know it: each call of theirs waits for its answer.
        if (!request.is_object() || !request.contains("id") || !request.contains("method") ||
            !request["method"].is_string())
            throw RpcError{kInvalidRequest, LoadString(IDS_RPC_INVALID_REQUEST)};
        json params = request.contains("params") ? request["params"] : json::array();
        if (!params.is_array()) throw RpcError{kInvalidParams, LoadString(IDS_RPC_BAD_PARAMS)};
        r["result"] = Dispatch(request["method"].get<std::string>(), std::move(params));
    } catch (const RpcError& e) {
        r["error"] = {{"code", e.code}, {"message", e.message}};
    } catch (const json::exception&) {
        r["error"] = {{"code", kCallError}, {"message", FormatString(LoadString(IDS_RPC_INVALID_PARAMS), {""})}};
    }
    return r;
}

bool RpcMethods::Authorized(json& params) const {
    const json& first = Param(params, 0);
    const bool carries = first.is_string() && first.get<std::string>().rfind("token:", 0) == 0;
    std::string given = carries ? first.get<std::string>().substr(6) : std::string();
    if (carries) params.erase(params.begin());
    return secret_.empty() || (carries && SameSecret(given, secret_));
}

json RpcMethods::Dispatch(const std::string& method, json params) {
    // These three answer without a token: they tell nothing of the jobs.
    if (method == "system.listMethods") return MethodNames();
    if (method == "system.listNotifications") return json(std::vector<std::string>(std::begin(kNotifications), std::end(kNotifications)));
    if (method == "system.multicall") return MultiCall(params);
    // The token first: a call without it is told nothing else and costs nothing more.
    if (!Authorized(params)) throw RpcError{kCallError, LoadString(IDS_RPC_UNAUTHORIZED)};
    if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
        Fail(IDS_RPC_NO_SUCH_METHOD, {method});
    const std::string m = method.substr(6);  // after "aria2."
    if (m == "addUri") return AddUri(params);
    if (m == "remove" || m == "forceRemove") return Remove(params);
    if (m == "pause" || m == "forcePause") return Pause(params);
    if (m == "pauseAll" || m == "forcePauseAll") return PauseAll();
    if (m == "unpause") return Unpause(params);
    if (m == "unpauseAll") return UnpauseAll();
    if (m == "tellStatus") return TellStatus(params);
    if (m == "tellActive") return TellActive(params);
    if (m == "tellWaiting") return TellList(params, false);
    if (m == "tellStopped") return TellList(params, true);
    if (m == "getFiles") return GetFiles(params);
    if (m == "getUris") return GetUris(params);
    if (m == "getServers") return GetServers(params);
    if (m == "getOption") return GetOption(params);
    if (m == "changeOption") return ChangeOption(params);
    if (m == "getGlobalOption") return GetGlobalOption();
    if (m == "changeGlobalOption") return ChangeGlobalOption(params);
    if (m == "getGlobalStat") return GetGlobalStat();
    if (m == "purgeDownloadResult") return PurgeDownloadResult();
    if (m == "removeDownloadResult") return RemoveDownloadResult(params);
    if (m == "changePosition") return ChangePosition(params);
    // What every build does: FTP and HTTPS downloads, gzip and deflate bodies, checksums.
    if (m == "getVersion")
        return {{"version", QUILLABY_VERSION}, {"enabledFeatures", {"FTP", "GZip", "HTTPS", "Message Digest"}}};
    if (m == "getSessionInfo") return {{"sessionId", sessionId_}};
    // The store is written as every change happens: there is nothing left to save.
    if (m == "saveSession") return "OK";
    if (m == "shutdown" || m == "forceShutdown") {
        shutdown_ = true;
        return "OK";
    }
    // addTorrent, addMetalink, getPeers, changeUri.
    Fail(IDS_RPC_NOT_SUPPORTED, {method});
}

json RpcMethods::MultiCall(const json& params) {
    const json& calls = Param(params, 0);
    if (!calls.is_array()) Fail(IDS_RPC_INVALID_PARAMS, {"system.multicall"});
    json out = json::array();
    for (const auto& c : calls) {
        try {
            if (!c.is_object() || !c.contains("methodName") || !c["methodName"].is_string())
                throw RpcError{kInvalidRequest, LoadString(IDS_RPC_INVALID_REQUEST)};
            const std::string name = c["methodName"].get<std::string>();
            // A multicall inside a multicall would let one request nest without end.
            if (name == "system.multicall") throw RpcError{kInvalidRequest, LoadString(IDS_RPC_INVALID_REQUEST)};
            json p = c.contains("params") ? c["params"] : json::array();
            if (!p.is_array()) throw RpcError{kInvalidParams, LoadString(IDS_RPC_BAD_PARAMS)};
            // A run of removes (a front end's selection) deletes its jobs together; any other call
            // sees them gone first.
            takingRemovals_ = name == "aria2.remove" || name == "aria2.forceRemove" || name == "aria2.removeDownloadResult";
            if (!takingRemovals_) DeleteTakenJobs(out);
            answerAt_ = out.size();
            json result = Dispatch(name, std::move(p));
            takingRemovals_ = false;
            out.push_back(json::array({std::move(result)}));
        } catch (const RpcError& e) {
            takingRemovals_ = false;
            out.push_back({{"code", e.code}, {"message", e.message}});
        } catch (const json::exception&) {
            takingRemovals_ = false;
            out.push_back({{"code", kCallError}, {"message", FormatString(LoadString(IDS_RPC_INVALID_PARAMS), {""})}});
        }
    }
    DeleteTakenJobs(out);
    return out;
}

void RpcMethods::DeleteTakenJobs(json& out) {
    if (taken_.empty()) return;
    std::vector<Taken> taken = std::move(taken_);
    taken_.clear();
    takenIds_.clear();
    std::vector<JobId> ids;
    for (const Taken& t : taken) ids.push_back(t.id);
    if (core_.DeleteJobs(ids)) {
        for (const Taken& t : taken)
            if (t.removal) Notify("aria2.onDownloadStop", t.id.str());
        return;
    }
    // Nothing was deleted: no answer says it was, and no job is kept as removed.
    json error;
    try {
        StoreOrThrow();
        Fail(IDS_RPC_STORE_FAILED, {""});
    } catch (const RpcError& e) {
        error = {{"code", e.code}, {"message", e.message}};
    }
    for (const Taken& t : taken) {
        out[t.answer] = error;
        if (!t.removal) continue;
        auto it = std::find_if(removed_.rbegin(), removed_.rend(), [&](const JobStat& st) { return st.id == t.id; });
        if (it != removed_.rend()) removed_.erase(std::next(it).base());
    }
}

JobId RpcMethods::IdOf(const json& params) const {
    const json& g = Param(params, 0);
    const std::string gid = g.is_string() ? g.get<std::string>() : std::string(g.type_name());
    const JobId id(gid);
    // A job a remove of this multicall took is gone for the calls after it.
    if (core_.OrderOf(id) < 0 || takenIds_.count(gid)) Fail(IDS_RPC_NOT_FOUND, {gid});
    return id;
}

void RpcMethods::StoreOrThrow() {
    if (core_.StoreFailure().empty()) return;
    std::string why = core_.StoreFailure();
    core_.ClearStoreFailure();
    Fail(IDS_RPC_STORE_FAILED, {why});
}

json RpcMethods::AddUri(const json& params) {
    const json& uris = Param(params, 0);
    const json& options = Param(params, 1);
    if (!uris.is_array() || uris.empty() || !uris[0].is_string()) Fail(IDS_RPC_INVALID_PARAMS, {"uris"});
    if (!options.is_null() && !options.is_object()) Fail(IDS_RPC_INVALID_PARAMS, {"options"});
    // The further URIs are mirrors of the same file; a job has one URL, so the first is taken.
    const std::string url = uris[0].get<std::string>();
    if (!IsJobName(url) || !DownloadScheme(url) || !WellFormedUrl(url)) Fail(IDS_RPC_NOT_ADDED, {url});
    const std::string dir = TextOption(options, "dir");
    const std::string out = TextOption(options, "out");
    const std::string split = TextOption(options, "split");
    const std::string limit = TextOption(options, "max-download-limit");
    const std::string checksum = TextOption(options, "checksum");
    const JobRequest request = RequestOption(options);
    if (!out.empty() && !IsPlainFileName(out)) Fail(IDS_RPC_BAD_OUT_NAME, {EscapedText(out)});
    const uint32_t connections = split.empty() ? 0 : Connections("split", split);
    const int64_t rate = limit.empty() ? -1 : Rate("max-download-limit", limit);
    const std::string digest = checksum.empty() ? "" : Checksum(checksum);
    const bool paused = PauseOption(options);

    const DownloadSettings& s = core_.settings();
    const std::string name = JobListCore::JobNameFromUrl(url);
    if (const JobId known = core_.FindByName(name)) Fail(IDS_RPC_DUPLICATE, {known.str(), name});
    std::optional<std::string> local;
    if (!dir.empty()) {
        std::vector<std::string> folders = {s.PATH};
        for (const auto& f : SplitLineList(s.FOLDER)) folders.push_back(f);
        if (!InsideFolders(dir, folders)) Fail(IDS_RPC_BAD_DIR, {dir});
        if (!MakeDirs(dir, 0755)) Fail(IDS_RPC_BAD_DIR, {dir});
    }
    if (!out.empty()) {
        // The folder the naming rule picks (or the one asked for), with the asked name in it.
        std::string folder = dir;
        if (folder.empty()) folder = Folder(ProposeLocalPath(name, s.PATH, s.SURFIX, s.FOLDER).value_or(""));
        if (folder.empty()) Fail(IDS_RPC_NOT_ADDED, {url});
        local = (folder.back() == '/' ? folder : folder + "/") + out;
    } else if (!dir.empty()) {
        local = ProposeLocalPath(name, "", "", "", dir);
        if (!local) Fail(IDS_RPC_NOT_ADDED, {url});
    }
    auto job = core_.PrepareJobFromUrl(url, "", local);
    if (!job) Fail(IDS_RPC_NOT_ADDED, {url});
    if (connections) job->MAXNUM = connections;
    if (rate >= 0) job->LIMITRATE = rate;
    if (!digest.empty()) job->CHECKSUM = digest;
    ApplyRequest(*job, request);
    // Paused: added and left for a later unpause, as a job added without starting it.
    const JobId id = core_.AddJob(*job, !paused);
    if (!id) StoreOrThrow();
    if (!id) Fail(IDS_RPC_NOT_ADDED, {url});
    return id.str();
}

json RpcMethods::Remove(const json& params) {
    const JobId id = IdOf(params);
    const std::string gid = id.str();
    if (core_.HasJob(id)) {
        // The job goes once its run has ended and its map is saved.
        removing_.insert(gid);
        core_.StopJob(id);
        return gid;
    }
    JobStat st = *core_.Stat(id);
    if (takingRemovals_) {
        taken_.push_back({id, answerAt_, true});
        takenIds_.insert(gid);
        removed_.push_back(st);
        return gid;
    }
    if (!core_.DeleteJob(id)) StoreOrThrow();
    removed_.push_back(st);
    Notify("aria2.onDownloadStop", gid);
    return gid;
}

json RpcMethods::Pause(const json& params) {
    const JobId id = IdOf(params);
    const JobStatus s = core_.Status(id);
    // Only a download that waits or runs can be paused; one already paused, pausing or ended cannot.
    if (!core_.HasJob(id) || s == JobStatus::Stopping) Fail(IDS_RPC_CANT_PAUSE, {id.str()});
    core_.StopJob(id);
    return id.str();
}

json RpcMethods::PauseAll() {
    std::vector<JobId> ids;
    for (const JobStat& st : core_.Snapshot())
        if (st.held) ids.push_back(st.id);
    core_.StopJobs(ids);
    return "OK";
}

json RpcMethods::Unpause(const json& params) {
    const JobId id = IdOf(params);
    const JobStatus s = core_.Status(id);
    if (s != JobStatus::Ready && s != JobStatus::Stopped) Fail(IDS_RPC_CANT_UNPAUSE, {id.str()});
    const std::string gid = id.str();
    core_.QueueJob(id);
    StoreOrThrow();
    return gid;
}

json RpcMethods::UnpauseAll() {
    std::vector<JobId> ids;
    for (const JobStat& st : core_.Snapshot())
        if (st.status == JobStatus::Ready || st.status == JobStatus::Stopped) ids.push_back(st.id);
    // The marks of all of them in one transaction.
    core_.QueueJobs(ids);
    return "OK";
}

json RpcMethods::StatusOf(const JobStat& st, const std::string& status, const json& keys) const {
    // Pieces of 1 MiB, the size these front ends draw a download's map by.
    constexpr int64_t kPiece = 1024 * 1024;
    const int64_t total = st.total > 0 ? st.total : 0;
    const bool active = status == "active";
    json uris = json::array({{{"uri", st.url}, {"status", "used"}}});
    json o = {
        {"gid", st.id.str()},
        {"status", status},
        {"totalLength", Num(total)},
        {"completedLength", Num(status == "complete" && total > 0 ? total : st.downloaded)},
        {"uploadLength", "0"},
        {"downloadSpeed", active ? Num(st.recentRate >= 0 ? st.recentRate : st.rate) : "0"},
        {"uploadSpeed", "0"},
        {"connections", active ? Num(st.connections) : "0"},
        {"dir", Folder(st.localFile)},
        {"pieceLength", Num(kPiece)},
        {"numPieces", Num(total > 0 ? (total + kPiece - 1) / kPiece : 0)},
        {"errorCode", status == "error" ? RpcErrorCode(st.error) : "0"},
        {"errorMessage", st.errorText},
        {"files", json::array({{{"index", "1"},
                                {"path", st.localFile},
                                {"length", Num(total)},
                                {"completedLength", Num(status == "complete" && total > 0 ? total : st.downloaded)},
                                {"selected", "true"},
                                {"uris", uris}}})},
    };
    // One bit a piece, the first piece the high bit of the first byte: from the block map while
    // the download runs, all set once it is complete.
    std::vector<bool> present;
    const size_t pieceCount = total > 0 ? static_cast<size_t>((total + kPiece - 1) / kPiece) : 0;
    if (status == "complete" && total > 0) present.assign(pieceCount, true);
    else if (active && total > 0 && Wanted(keys, "bitfield")) {
        present = core_.PiecesPresent(st.id, kPiece / 1024);
        // Sized, but its map not made yet (just after the probe): no piece is there.
        if (present.empty()) present.assign(pieceCount, false);
    }
    if (!present.empty()) {
        const int64_t pieces = static_cast<int64_t>(present.size());
        std::string bytes(static_cast<size_t>((pieces + 7) / 8), '\0');
        for (int64_t i = 0; i < pieces; ++i)
            if (present[static_cast<size_t>(i)]) bytes[static_cast<size_t>(i / 8)] |= static_cast<char>(0x80 >> (i % 8));
        static const char kHex[] = "0123456789abcdef";
        std::string bits;
        for (char c : bytes) {
            bits += kHex[(static_cast<unsigned char>(c) >> 4) & 15];
            bits += kHex[static_cast<unsigned char>(c) & 15];
        }
        o["bitfield"] = bits;
    }
    return o;
}

json RpcMethods::Filtered(const json& status, const json& keys) const {
    if (!keys.is_array() || keys.empty()) return status;
    json o = json::object();
    for (const auto& k : keys)
        if (k.is_string() && status.contains(k.get<std::string>())) o[k.get<std::string>()] = status[k.get<std::string>()];
    return o;
}

json RpcMethods::TellStatus(const json& params) {
    const json& g = Param(params, 0);
    if (g.is_string()) {
        for (const auto& st : removed_)
            if (st.id.str() == g.get<std::string>()) return Filtered(StatusOf(st, "removed"), Param(params, 1));
    }
    const JobStat st = *core_.Stat(IdOf(params));
    return Filtered(StatusOf(st, StatusWord(st.status), Param(params, 1)), Param(params, 1));
}

json RpcMethods::TellActive(const json& params) {
    json out = json::array();
    for (const JobStat& st : core_.Snapshot()) {
        const std::string w = StatusWord(st.status);
        if (w == "active") out.push_back(Filtered(StatusOf(st, w, Param(params, 0)), Param(params, 0)));
    }
    return out;
}

json RpcMethods::TellList(const json& params, bool stopped) {
    const json& offsetJ = Param(params, 0);
    const json& numJ = Param(params, 1);
    if (!offsetJ.is_number_integer() || !numJ.is_number_integer()) Fail(IDS_RPC_INVALID_PARAMS, {"offset, num"});
    json all = json::array();
    for (const JobStat& st : core_.Snapshot()) {
        const std::string w = StatusWord(st.status);
        const bool isStopped = w == "complete" || w == "error";
        const bool isWaiting = w == "waiting" || w == "paused";
        if (stopped ? isStopped : isWaiting) all.push_back(StatusOf(st, w, Param(params, 2)));
    }
    if (stopped)
        for (const auto& st : removed_) all.push_back(StatusOf(st, "removed"));
    const int64_t n = static_cast<int64_t>(all.size());
    int64_t offset = offsetJ.get<int64_t>();
    const int64_t num = numJ.get<int64_t>();
    json out = json::array();
    if (num <= 0) return out;
    // A negative offset counts from the end and walks backwards.
    if (offset < 0) {
        for (int64_t i = n + offset; i >= 0 && static_cast<int64_t>(out.size()) < num; --i)
            out.push_back(Filtered(all[static_cast<size_t>(i)], Param(params, 2)));
        return out;
    }
    for (int64_t i = offset; i < n && static_cast<int64_t>(out.size()) < num; ++i)
        out.push_back(Filtered(all[static_cast<size_t>(i)], Param(params, 2)));
    return out;
}

json RpcMethods::GetFiles(const json& params) {
    const JobStat st = *core_.Stat(IdOf(params));
    return StatusOf(st, StatusWord(st.status))["files"];
}

// The connections of an active download, each with its current speed, as one file's servers.
json RpcMethods::GetServers(const json& params) {
    const JobStat st = *core_.Stat(IdOf(params));
    if (StatusWord(st.status) != "active") Fail(IDS_RPC_NOT_ACTIVE, {st.id.str()});
    json servers = json::array();
    for (int64_t rate : st.connectionRates)
        servers.push_back({{"uri", st.url}, {"currentUri", st.url}, {"downloadSpeed", Num(rate)}});
    return json::array({{{"index", "1"}, {"servers", servers}}});
}

json RpcMethods::GetUris(const json& params) {
    return json::array({{{"uri", core_.Stat(IdOf(params))->url}, {"status", "used"}}});
}

json RpcMethods::GetOption(const json& params) { return JobOptionsOf(core_, IdOf(params)); }

void RpcMethods::ThrowUnlessChanged(const OptionChangeResult& r) {
    if (!r.badOption.empty()) Fail(IDS_RPC_OPTION_PROBLEM, {r.badOption});
    if (!r.storeFailure.empty()) Fail(IDS_RPC_STORE_FAILED, {r.storeFailure});
}

json RpcMethods::ChangeOption(const json& params) {
    const JobId id = IdOf(params);
    const json& options = Param(params, 1);
    if (!options.is_object()) Fail(IDS_RPC_INVALID_PARAMS, {"options"});
    ThrowUnlessChanged(ChangeJobOptions(core_, id, options));
    return "OK";
}

json RpcMethods::GetGlobalOption() { return GlobalOptions(core_); }

json RpcMethods::ChangeGlobalOption(const json& params) {
    const json& options = Param(params, 0);
    if (!options.is_object()) Fail(IDS_RPC_INVALID_PARAMS, {"options"});
    ThrowUnlessChanged(ChangeGlobalOptions(core_, options));
    return "OK";
}

json RpcMethods::GetGlobalStat() {
    int64_t speed = 0;
    int active = 0, waiting = 0, stopped = 0;
    for (const JobStat& st : core_.Snapshot()) {
        const std::string w = StatusWord(st.status);
        if (w == "active") {
            ++active;
            speed += std::max<int64_t>(st.rate, 0);
        } else if (w == "waiting" || w == "paused") {
            ++waiting;
        } else {
            ++stopped;
        }
    }
    stopped += static_cast<int>(removed_.size());
    return {{"downloadSpeed", Num(speed)}, {"uploadSpeed", "0"},          {"numActive", std::to_string(active)},
            {"numWaiting", std::to_string(waiting)}, {"numStopped", std::to_string(stopped)},
            {"numStoppedTotal", std::to_string(stopped)}};
}

json RpcMethods::PurgeDownloadResult() {
    // The ended jobs leave the list; their local files stay.
    std::vector<JobId> ended;
    for (const JobStat& st : core_.Snapshot())
        if ((st.status == JobStatus::Finished || st.status == JobStatus::Failed) && !st.held) ended.push_back(st.id);
    // All of them in one transaction.
    core_.DeleteJobs(ended);
    removed_.clear();
    StoreOrThrow();
    return "OK";
}

json RpcMethods::RemoveDownloadResult(const json& params) {
    const json& g = Param(params, 0);
    if (g.is_string()) {
        auto it = std::find_if(removed_.begin(), removed_.end(), [&](const JobStat& st) { return st.id.str() == g.get<std::string>(); });
        if (it != removed_.end()) {
            removed_.erase(it);
            return "OK";
        }
    }
    const JobId id = IdOf(params);
    const JobStatus s = core_.Status(id);
    if ((s != JobStatus::Finished && s != JobStatus::Failed) || core_.HasJob(id)) Fail(IDS_RPC_NOT_STOPPED, {id.str()});
    if (takingRemovals_) {
        taken_.push_back({id, answerAt_, false});
        takenIds_.insert(id.str());
        return "OK";
    }
    if (!core_.DeleteJob(id)) StoreOrThrow();
    return "OK";
}

json RpcMethods::ChangePosition(const json& params) {
    const JobId id = IdOf(params);
    const JobStatus s = core_.Status(id);
    // A running download holds no place in the queue.
    if (s == JobStatus::Running || s == JobStatus::Stopping) Fail(IDS_RPC_CANT_MOVE, {id.str()});
    const int row = core_.OrderOf(id);
    const json& posJ = Param(params, 1);
    const json& howJ = Param(params, 2);
    if (!posJ.is_number_integer() || !howJ.is_string()) Fail(IDS_RPC_INVALID_PARAMS, {"pos, how"});
    const int64_t pos = posJ.get<int64_t>();
    const std::string how = howJ.get<std::string>();
    int64_t to;
    if (how == "POS_SET") to = pos;
    else if (how == "POS_CUR") to = row + pos;
    else if (how == "POS_END") to = core_.JobCount() - 1 + pos;
    else Fail(IDS_RPC_INVALID_PARAMS, {how});
    to = std::clamp<int64_t>(to, 0, core_.JobCount() - 1);
    core_.MoveJob(id, static_cast<int>(to));
    return to;
}

void RpcMethods::Notify(const char* method, const std::string& gid) {
    if (!notify_) return;
    json n = {{"jsonrpc", "2.0"}, {"method", method}, {"params", json::array({{{"gid", gid}}})}};
    notify_(n.dump());
}

void RpcMethods::Poll() {
    std::set<std::string> now;
    // Called after every request: the list is looked at in place, not copied.
    for (int i = 0; i < core_.JobCount(); ++i) {
        const JobStat& st = core_.StatAt(i);
        if (st.status != JobStatus::Running) continue;
        const std::string& gid = st.id.str();
        now.insert(gid);
        if (!active_.count(gid)) Notify("aria2.onDownloadStart", gid);
    }
    active_ = std::move(now);
}

void RpcMethods::OnJobEnded(const JobId& id, bool finished) {
    const std::string gid = id.str();
    active_.erase(gid);
    if (removing_.erase(gid)) {
        JobStat st = *core_.Stat(id);
        if (core_.DeleteJob(id)) removed_.push_back(st);
        core_.ClearStoreFailure();
        Notify("aria2.onDownloadStop", gid);
        return;
    }
    if (finished) Notify("aria2.onDownloadComplete", gid);
    else if (core_.Status(id) == JobStatus::Failed) Notify("aria2.onDownloadError", gid);
    else Notify("aria2.onDownloadPause", gid);
}

}  // namespace qb::cli
