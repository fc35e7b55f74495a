// serve's option sets. One table names every option we have an equivalent for, the setting it
// stands for and how its value is written; reading and changing both go by it.
#include "cli/rpc_options.h"

#include <algorithm>
#include <strings.h>

#include "engine/job_modify.h"
#include "engine/job_request.h"
#include "engine/job_url.h"
#include "engine/checksum.h"
#include "engine/profile_store.h"
#include "engine/rate_limit.h"
#include "engine/settings_write.h"

namespace qb::cli {
namespace {

using json = nlohmann::json;

// How a value is written in this interface against how the setting holds it.
enum class Form {
    Count,     // a whole number, as the setting holds it
    Rate,      // bytes a second ("1M" taken too); the setting counts KiB a second
    Seconds,   // seconds; the setting counts milliseconds
    Tries,     // attempts in all, 0 for no end; the setting counts retries after the first
    Flag,      // "true" or "false"; the setting 1 or 0
    NotFlag,   // the same, the setting its opposite
    Text,      // one line
    Proxy,     // "http://[user:password@]host:port/", "" for none: PROXY and the HTTP proxy keys
    Folder,    // the download folder: read only here, since it bounds every folder addUri takes
    FileName,  // a job's local file name: read only
    Referer,   // a job's own request data and digest
    Headers,
    Checksum,
    Always,    // "continue": a job always resumes what it has
};

enum Scope : unsigned { kGlobal = 1, kJob = 2 };

struct OptionRow {
    const char* name;
    unsigned scope;
    const char* setting;  // the key of section MAIN it reads and writes; null when none
    Form form;
    bool jobOwn;          // a job holds a value of its own, which changeOption writes
};

const OptionRow kOptions[] = {
    {"dir", kGlobal | kJob, "PATH", Form::Folder, false},
    {"out", kJob, nullptr, Form::FileName, false},
    // A job has one server: its connections are those to that server.
    {"split", kGlobal | kJob, "THREADNUM", Form::Count, true},
    {"max-connection-per-server", kGlobal | kJob, "THREADNUM", Form::Count, true},
    {"max-download-limit", kGlobal | kJob, "LIMITRATE", Form::Rate, true},
    // The engine limits each job, not their sum: the global limit is the one of every job.
    {"max-overall-download-limit", kGlobal, "LIMITRATE", Form::Rate, false},
    {"max-concurrent-downloads", kGlobal, "TOTALREAD", Form::Count, false},
    {"user-agent", kGlobal | kJob, "AGENT", Form::Text, true},
    {"referer", kJob, nullptr, Form::Referer, true},
    {"header", kJob, nullptr, Form::Headers, true},
    {"checksum", kJob, nullptr, Form::Checksum, true},
    {"all-proxy", kGlobal | kJob, "PROXY", Form::Proxy, false},
    {"timeout", kGlobal | kJob, "READOUT", Form::Seconds, false},
    {"connect-timeout", kGlobal | kJob, "CONNECTOUT", Form::Seconds, false},
    {"max-tries", kGlobal | kJob, "RETRY", Form::Tries, false},
    {"continue", kGlobal | kJob, nullptr, Form::Always, false},
    {"check-certificate", kGlobal, "INSECURETLS", Form::NotFlag, false},
    {"remote-time", kGlobal | kJob, "FILETIME", Form::Flag, true},
    {"ftp-pasv", kGlobal | kJob, "PASV", Form::Flag, true},
    {"no-netrc", kGlobal | kJob, "NETRC", Form::NotFlag, false},
};

const OptionRow* FindOption(const std::string& name, unsigned scope) {
    for (const OptionRow& r : kOptions)
        if ((r.scope & scope) && name == r.name) return &r;
    return nullptr;
}

const SettingDef& Def(const char* key) { return *FindSetting(key); }

uint32_t Number(const DownloadSettings& s, const char* key) { return s.*Def(key).intField; }
const std::string& Text(const DownloadSettings& s, const char* key) { return s.*Def(key).strField; }

std::string Bool(bool on) { return on ? "true" : "false"; }

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The value of a row as the settings give it; nullopt where it has none to show (no proxy).
std::optional<std::string> GlobalValue(const OptionRow& r, const DownloadSettings& s) {
    switch (r.form) {
    case Form::Count: return std::to_string(Number(s, r.setting));
    case Form::Rate: return std::to_string(static_cast<int64_t>(Number(s, r.setting)) * 1024);
    case Form::Seconds: return std::to_string((static_cast<uint64_t>(Number(s, r.setting)) + 999) / 1000);
    case Form::Tries: return std::to_string(static_cast<uint64_t>(Number(s, r.setting)) + 1);
    case Form::Flag: return Bool(Number(s, r.setting) != 0);
    case Form::NotFlag: return Bool(Number(s, r.setting) == 0);
    case Form::Text:
    case Form::Folder: return Text(s, r.setting);
    case Form::Proxy:
        // The proxy's login is a secret: it is never shown.
        if (!s.PROXY) return std::nullopt;
        return "http://" + UrlHost(s.HTTPADDRESS) + ":" + std::to_string(s.HTTPPORT) + "/";
    case Form::Always: return "true";
    case Form::FileName:
    case Form::Referer:
    case Form::Headers:
    case Form::Checksum: break;
    }
    return std::nullopt;
}

// A value given as a string, or as a whole number written without quotes.
std::optional<std::string> GivenText(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
    return std::nullopt;
}

std::optional<uint64_t> Digits(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(text);
}

std::optional<uint32_t> ParseFlag(const std::string& text) {
    if (text == "true") return 1;
    if (text == "false") return 0;
    return std::nullopt;
}

// The HTTP proxy keys of "http://[user:password@]host[:port][/]"; an empty text turns it off.
std::optional<std::vector<SettingValue>> ProxyValues(const std::string& text) {
    using namespace main_key;
    if (text.empty()) return std::vector<SettingValue>{NumberSetting(PROXY, 0)};
    std::string rest = text;
    if (rest.find("://") != std::string::npos) {
        if (strncasecmp(rest.c_str(), "http://", 7) != 0) return std::nullopt;
        rest = rest.substr(7);
    }
    const size_t slash = rest.find('/');
    if (slash != std::string::npos && slash + 1 != rest.size()) return std::nullopt;  // a path: no proxy address
    if (slash != std::string::npos) rest.resize(slash);
    std::string user, password;
    const size_t at = rest.rfind('@');
    const bool login = at != std::string::npos;
    if (login) {
        const std::string info = rest.substr(0, at);
        const size_t colon = info.find(':');
        user = PercentDecoded(info.substr(0, colon));
        if (colon != std::string::npos) password = PercentDecoded(info.substr(colon + 1));
        rest = rest.substr(at + 1);
    }
    JobUrl url;
    if (rest.empty() || !ParseJobUrl("http://" + rest + "/", url) || url.host.empty()) return std::nullopt;
    std::vector<SettingValue> out = {NumberSetting(PROXY, 1), TextSetting(HTTPADDRESS, url.host),
                                     NumberSetting(HTTPPORT, url.port), NumberSetting(HTTPAUTH, login ? 1 : 0)};
    if (login) {
        out.push_back(TextSetting(HTTPUSER, user));
        out.push_back(TextSetting(HTTPPASS, password));
    }
    return out;
}

// The setting values of one global option; nullopt for a value it cannot take.
std::optional<std::vector<SettingValue>> GlobalValues(const OptionRow& r, const std::string& text) {
    const SettingDef* def = r.setting ? FindSetting(r.setting) : nullptr;
    auto one = [&](uint32_t n) { return std::vector<SettingValue>{{def, n, {}}}; };
    switch (r.form) {
    case Form::Count: {
        const auto n = Digits(text);
        if (!n || *n > UINT32_MAX) return std::nullopt;
        return one(static_cast<uint32_t>(*n));
    }
    case Form::Rate: {
        // A rate that is not a whole KiB rounds up, so that a small limit is not taken for none.
        const auto bytes = ParseRate(text);
        if (!bytes) return std::nullopt;
        const int64_t kib = (*bytes + 1023) / 1024;
        if (kib > UINT32_MAX) return std::nullopt;
        return one(static_cast<uint32_t>(kib));
    }
    case Form::Seconds: {
        const auto n = Digits(text);
        if (!n || *n > UINT32_MAX / 1000) return std::nullopt;
        return one(static_cast<uint32_t>(*n * 1000));
    }
    case Form::Tries: {
        const auto n = Digits(text);
        if (!n || *n > UINT32_MAX) return std::nullopt;
        // No end of tries is as many as the setting holds.
        return one(*n == 0 ? def->highest : static_cast<uint32_t>(*n - 1));
    }
    case Form::Flag:
    case Form::NotFlag: {
        const auto on = ParseFlag(text);
        if (!on) return std::nullopt;
        return one(r.form == Form::Flag ? *on : 1 - *on);
    }
    case Form::Text: return std::vector<SettingValue>{{def, 0, text}};
    case Form::Proxy: return ProxyValues(text);
    default: break;
    }
    return std::vector<SettingValue>{};  // read only: passed over
}

// "sha-256=hex" as these clients write it, or our own "sha256=hex"; empty removes the digest.
std::optional<std::string> ChecksumValue(const std::string& text) {
    if (text.empty()) return text;
    std::string t = text;
    const size_t eq = t.find('=');
    if (eq != std::string::npos) {
        std::string alg = t.substr(0, eq);
        alg.erase(std::remove(alg.begin(), alg.end(), '-'), alg.end());
        t = alg + t.substr(eq);
    }
    const auto d = ParseChecksum(t);
    if (!d) return std::nullopt;
    return ChecksumText(*d);
}

// header: one line or an array of them, taken as addUri takes them. Cookie, Referer and
// User-Agent lines set those; the rest replace the job's extra lines.
bool TakeHeaders(const json& v, JobOptions& o) {
    std::vector<std::string> lines;
    if (v.is_string()) {
        // A line each, as getOption gives them back.
        for (const auto& line : HeaderLines(v.get<std::string>())) lines.push_back(line);
        if (lines.empty() && !v.get<std::string>().empty()) return false;
    } else if (v.is_array()) {
        if (v.size() > kJobHeadersMax) return false;
        for (const json& line : v) {
            if (!line.is_string()) return false;
            lines.push_back(line.get<std::string>());
        }
    } else {
        return false;
    }
    JobRequest request;
    for (const auto& line : lines) {
        std::string error;
        if (!AddRequestHeader(request, line, error)) return false;
    }
    std::string joined;
    for (const auto& line : request.headers) joined += (joined.empty() ? "" : "\n") + line;
    o.headers = joined;
    if (!request.cookie.empty()) o.cookie = request.cookie;
    if (!request.referer.empty()) o.referer = request.referer;
    if (!request.userAgent.empty()) o.userAgent = request.userAgent;
    return true;
}

// The lines of a job's HEADERS to show: a login they carry is a secret, and is masked.
std::string ShownHeaders(const std::string& stored) {
    std::string out;
    for (const auto& line : HeaderLines(stored)) {
        const size_t colon = line.find(':');
        const std::string name = line.substr(0, colon);
        const bool secret = strcasecmp(name.c_str(), "Authorization") == 0 || strcasecmp(name.c_str(), "Proxy-Authorization") == 0;
        out += (secret ? name + ": ****" : line) + "\n";
    }
    return out;
}

}  // namespace

json GlobalOptions(const JobListCore& core) {
    const DownloadSettings& s = core.settings();
    json o = json::object();
    for (const OptionRow& r : kOptions) {
        if (!(r.scope & kGlobal)) continue;
        if (auto v = GlobalValue(r, s)) o[r.name] = *v;
    }
    return o;
}

json JobOptionsOf(JobListCore& core, const JobId& id) {
    const JobStat st = *core.Stat(id);
    const std::string& name = st.url;
    ProfileStore& store = core.store();
    const DownloadSettings& s = core.settings();
    json o = json::object();
    for (const OptionRow& r : kOptions) {
        if (!(r.scope & kJob)) continue;
        std::optional<std::string> v;
        switch (r.form) {
        case Form::Folder: v = Folder(st.localFile); break;
        case Form::FileName: v = st.localFile.substr(st.localFile.rfind('/') + 1); break;
        case Form::Count: v = std::to_string(store.GetProfileInt(name, job_key::MAXNUM, 0)); break;
        case Form::Rate: {
            // What holds the job: its own limit, or the global one.
            const int64_t rate = EffectiveRate(store.GetProfileInt64(name, job_key::LIMITRATE, -1), s.LIMITRATE);
            v = std::to_string(rate);
            break;
        }
        case Form::Text: {
            std::string agent = store.GetProfileString(name, job_key::USERAGENT, "");
            if (agent.empty()) agent = store.GetProfileString(name, job_key::AGENT, "");
            v = agent.empty() ? s.AGENT : agent;
            break;
        }
        case Form::Referer: v = store.GetProfileString(name, job_key::REFERER, ""); break;
        case Form::Headers: v = ShownHeaders(store.GetProfileString(name, job_key::HEADERS, "")); break;
        case Form::Checksum: v = store.GetProfileString(name, job_key::CHECKSUM, ""); break;
        case Form::Flag: {
            const auto key = std::string(r.setting) == "PASV" ? job_key::PASV : job_key::MFILETIME;
            v = Bool(store.GetProfileInt(name, key, 0) != 0);
            break;
        }
        default: v = GlobalValue(r, s); break;
        }
        // What the job does not have is left out, as the other side leaves out what is unset.
        if (v && (!v->empty() || r.form == Form::Folder)) o[r.name] = *v;
    }
    return o;
}

OptionChangeResult ChangeGlobalOptions(JobListCore& core, const json& options) {
    OptionChangeResult result;
    std::vector<SettingValue> values;
    for (const auto& [key, given] : options.items()) {
        const OptionRow* r = FindOption(key, kGlobal);
        if (!r) continue;
        const auto text = GivenText(given);
        auto these = text ? GlobalValues(*r, *text) : std::nullopt;
        bool ok = these.has_value();
        if (ok)
            for (SettingValue& v : *these) ok = ok && CheckSettingValue(v) == SettingRefusal::None;
        if (!ok) {
            result.badOption = key;
            return result;
        }
        values.insert(values.end(), these->begin(), these->end());
    }
    if (core.ChangeSettings(std::move(values)) == SettingRefusal::StoreFailed) {
        result.storeFailure = core.StoreFailure();
        core.ClearStoreFailure();
    }
    return result;
}

OptionChangeResult ChangeJobOptions(JobListCore& core, const JobId& id, const json& options) {
    OptionChangeResult result;
    JobOptions o;
    static const SettingDef& connections = Def("THREADNUM");
    for (const auto& [key, given] : options.items()) {
        const OptionRow* r = FindOption(key, kJob);
        if (!r || !r->jobOwn) continue;
        bool ok = true;
        if (r->form == Form::Headers) {
            ok = TakeHeaders(given, o);
        } else if (const auto text = GivenText(given); !text) {
            ok = false;
        } else {
            switch (r->form) {
            case Form::Count: {
                const auto n = Digits(*text);
                ok = n && *n <= UINT32_MAX && connections.InRange(static_cast<uint32_t>(*n));
                if (ok) o.maxThreads = static_cast<uint32_t>(*n);
                break;
            }
            case Form::Rate: {
                // 0 lifts the global limit for this job, as a job's own limit does everywhere.
                const auto bytes = ParseRate(*text);
                ok = bytes.has_value();
                if (ok) o.limit = *bytes;
                break;
            }
            case Form::Text:
            case Form::Referer:
                ok = IsSafeRequestText(*text, kJobHeaderLineMax);
                if (ok) (r->form == Form::Text ? o.userAgent : o.referer) = *text;
                break;
            case Form::Checksum: {
                const auto c = ChecksumValue(*text);
                ok = c.has_value();
                if (ok) o.checksum = *c;
                break;
            }
            case Form::Flag: {
                const auto on = ParseFlag(*text);
                ok = on.has_value();
                if (ok) (std::string(r->setting) == "PASV" ? o.pasv : o.fileTime) = *on;
                break;
            }
            default: break;
            }
        }
        if (!ok) {
            result.badOption = key;
            return result;
        }
    }
    if (ModifyJobOptions(core, id, o) == ModifyResult::StoreRefused) {
        result.storeFailure = core.StoreFailure();
        core.ClearStoreFailure();
    }
    return result;
}

std::vector<std::string> GlobalOptionNames() {
    std::vector<std::string> out;
    for (const OptionRow& r : kOptions)
        if (r.scope & kGlobal) out.push_back(r.name);
    return out;
}

std::vector<std::string> JobOptionNames() {
    std::vector<std::string> out;
    for (const OptionRow& r : kOptions)
        if (r.scope & kJob) out.push_back(r.name);
    return out;
}

}  // namespace qb::cli
