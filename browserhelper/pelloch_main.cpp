// pelloch: the browser helper's program. Hands one URL or the links of a page to the running
// Quillaby (starting it when needed), and is the native-messaging host of the browser extension.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browserhelper/native_host.h"
#include "browserhelper/pelloch.h"
#include "browserhelper/queue_fallback.h"
#include "browserhelper/user_hosts.h"
#include "platform/user_dirs.h"
#include "quillaby_version.h"
#include "resources/string_table.h"

using namespace qb;

namespace {

int Usage() {
    std::fprintf(stderr, "%s\n", LoadString(IDS_PELLOCH_USAGE).c_str());
    return 2;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string profile;
    if (args.size() >= 2 && args[0] == "--profile") {
        profile = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return Usage();
    const std::string& command = args[0];
    // The browsers' host manifests for this user, naming this program where it is now (so a
    // moved install is found again after running this once more).
    if ((command == "--install-user-hosts" || command == "--remove-user-hosts") && args.size() == 1) {
        std::vector<std::string> report;
        bool ok = false;
        if (command == "--install-user-hosts") {
            char self[4096];
            const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
            if (n <= 0) return Usage();
            ok = pelloch::InstallUserHosts(std::string(self, static_cast<size_t>(n)), report);
        } else {
            ok = pelloch::RemoveUserHosts(report);
        }
        for (const auto& line : report) std::fprintf(ok ? stdout : stderr, "%s\n", line.c_str());
        return ok ? 0 : 1;
    }
    // A browser starts the host with no option of ours: Chromium with the extension's origin,
    // Firefox with the host manifest's path and the extension's id.
    const bool startedByBrowser = command.rfind("chrome-extension://", 0) == 0 || EndsWith(command, ".json");
    if (command == "--native-messaging" || startedByBrowser) {
        if (!pelloch::OriginAllowed(args)) {
            std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_PELLOCH_DROPPED), {"a caller that is not the Quillaby extension"}).c_str());
            return 1;
        }
        const bool given = !profile.empty();
        return pelloch::RunNativeHost(0, 1, given ? profile : DefaultProfileDir(), given);
    }
    if (command == "about" && args.size() == 1) return pelloch_about();
    if ((command == "addjob" && (args.size() == 2 || args.size() == 3)) || (command == "addjobs" && args.size() >= 2)) {
        HandedOver handOver;
        if (command == "addjob") {
            handOver.links.push_back(HandedLink{args[1], args.size() == 3 ? args[2] : std::string(), {}});
        } else {
            handOver.page = true;
            handOver.pageUrl = args[1];
            for (size_t i = 2; i < args.size(); i += 2)
                handOver.links.push_back(HandedLink{args[i], i + 1 < args.size() ? args[i + 1] : std::string(), {}});
        }
        const bool given = !profile.empty();
        return pelloch::HandOverOrQueue(given ? profile : DefaultProfileDir(), given, handOver) ? 0 : 1;
    }
    return Usage();
}
