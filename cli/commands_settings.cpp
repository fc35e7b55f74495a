// show and set: one value of section MAIN by its key, typed as the settings table types it.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_context.h"
#include "engine/line_list.h"
#include "engine/printable_text.h"
#include "engine/proxy_environment.h"
#include "engine/settings.h"
#include "engine/settings_write.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

// Line lists are given with "\n" between entries on the command line.
std::string UnescapeLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The reverse of UnescapeLines, so each value stays on its line; any other control is written
// out too, so that no value can steer the terminal.
std::string EscapeLines(const std::string& text) { return EscapedText(text); }

// A value shown on lines of its own: each line with its controls written out.
std::string EscapeEachLine(const std::string& text) {
    std::string out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        out += EscapedText(std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}

// Every key of the settings table with its value, one per line (KEY=value, line lists with "\n"
// between entries as set takes them), or as one JSON object.
int ShowAll(ProfileStore& store, bool json, bool reveal) {
    std::string out = json ? "{" : "";
    bool first = true;
    for (const SettingDef& def : AllSettings()) {
        std::string value;
        bool number = IsIntegerType(def.type);
        if (number) {
            uint32_t v = store.GetProfileInt(kMainSection, def.Key(), def.defInt);
            char buf[16];
            if (def.type == SettingType::Colour) {
                std::snprintf(buf, sizeof buf, "0x%08X", v);
                number = false;  // JSON has no hex numbers: a colour stays its text
            } else {
                std::snprintf(buf, sizeof buf, "%u", v);
            }
            value = buf;
        } else {
            value = store.GetProfileString(kMainSection, def.Key(), DefaultString(def));
            if (def.type == SettingType::Password && !reveal) value = std::string(value.size(), '*');
        }
        if (json) {
            out += first ? "\n " : ",\n ";
            out += "\"" + JsonEscape(def.key) + "\": " + (number ? value : "\"" + JsonEscape(value) + "\"");
        } else {
            out += std::string(def.key) + "=" + EscapeLines(value) + "\n";
        }
        first = false;
    }
    if (json) out += "\n}\n";
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

// Beside a proxy setting (or all of them): a note on stderr when the profile leaves the proxy to
// the environment and the environment names one, passwords masked.
void NoteEnvironmentProxy(ProfileStore& store, const char* key) {
    using namespace main_key;
    static const ProfileKey kProxyKeys[] = {PROXY, ENVPROXY, HTTPADDRESS, HTTPPORT, HTTPNO, HTTPAUTH, HTTPUSER,
                                            HTTPPASS, FTPADDRESS, FTPPORT, FTPNO, FTPAUTH, FTPUSER, FTPPASS};
    if (key && std::none_of(std::begin(kProxyKeys), std::end(kProxyKeys), [&](ProfileKey k) { return strcasecmp(k.name(), key) == 0; }))
        return;
    DownloadSettings st;
    LoadDownloadSettings(store, st);
    const auto vars = EnvironmentProxyVariables();
    if (!UsesEnvironmentProxy(st) || vars.empty()) return;
    std::string list;
    for (const auto& v : vars) list += (list.empty() ? "" : ", ") + v;
    std::fflush(stdout);
    Complain(FormatString(LoadString(IDS_ENV_PROXY_IN_USE), {list}));
}

}  // namespace

int CmdShow(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {"--reveal", "--all", "--json"}, {}, a)) return kExitUsage;
    if (a.words.size() > 1) return UsageError(IDS_CLI_TOO_MANY, a.words[1]);
    if (a.words.empty() || a.Has("--all")) {
        if (!a.words.empty()) return UsageError(IDS_CLI_TOO_MANY, a.words[0]);
        Session s;
        if (!OpenSession(profile, s)) return kExitUsage;
        const int shown = ShowAll(*s.store, a.Has("--json"), a.Has("--reveal"));
        NoteEnvironmentProxy(*s.store, nullptr);
        return shown;
    }
    const SettingDef* def = FindSetting(a.words[0]);
    if (!def) return UsageError(IDS_CLI_UNKNOWN_KEY, a.words[0]);
    Session s;
    if (!OpenSession(profile, s)) return kExitUsage;
    if (IsIntegerType(def->type)) {
        uint32_t v = s.store->GetProfileInt(kMainSection, def->Key(), def->defInt);
        if (def->type == SettingType::Colour) std::printf("0x%08X\n", v);
        else std::printf("%u\n", v);
        NoteEnvironmentProxy(*s.store, def->key);
        return kExitOk;
    }
    std::string v = s.store->GetProfileString(kMainSection, def->Key(), DefaultString(*def));
    // A password is shown only when asked for explicitly.
    if (def->type == SettingType::Password && !a.Has("--reveal")) v = std::string(v.size(), '*');
    v = EscapeEachLine(v);
    std::fputs(v.c_str(), stdout);
    if (v.empty() || v.back() != '\n') std::fputc('\n', stdout);
    NoteEnvironmentProxy(*s.store, def->key);
    return kExitOk;
}

int CmdSet(const std::string& profile, const std::vector<std::string>& argv) {
    Args a;
    if (!ParseArgs(argv, {}, {}, a, kSetWordsBeforeValue)) return kExitUsage;
    if (a.words.size() < 2) return UsageError(IDS_CLI_MISSING_ARGUMENT, a.words.empty() ? "KEY VALUE" : "VALUE");
    if (a.words.size() > 2) return UsageError(IDS_CLI_TOO_MANY, a.words[2]);
    const SettingDef* def = FindSetting(a.words[0]);
    if (!def) return UsageError(IDS_CLI_UNKNOWN_KEY, a.words[0]);
    // Line lists come with "\\n" between their entries: a command line holds no line feed.
    const std::string value = def->type == SettingType::LineList ? UnescapeLines(a.words[1]) : a.words[1];
    SettingValue v;
    const SettingRefusal why = ParseSettingValue(def->key, value, v);
    if (why == SettingRefusal::OutOfRange) {
        Complain(FormatString(LoadString(IDS_CLI_OUT_OF_RANGE),
                              {def->key, std::to_string(def->lowest), std::to_string(def->highest)}));
        return kExitUsage;
    }
    if (why == SettingRefusal::LineFeed) return UsageError(IDS_CLI_NO_LINE_FEED);
    if (why != SettingRefusal::None) return UsageError(SettingRefusalTextId(why), value);
    // Stored here; a `run` or `serve` of the same profile reads it back at its next tick and
    // hands its running jobs what they take at once.
    Session s;
    if (!OpenSession(profile, s)) return kExitUsage;
    if (!StoreSettingValues(*s.store, {v})) {
        Complain(s.store->WriteFailureText());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace qb::cli
