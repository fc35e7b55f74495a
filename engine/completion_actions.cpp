#include "engine/completion_actions.h"

#include <algorithm>
#include <cctype>

#include "engine/job_record.h"
#include "engine/job_list_core.h"
#include "platform/program_start.h"
#include "resources/string_table.h"

namespace qb {

std::vector<std::string> ScannerArguments(const DownloadSettings& s, const std::string& localFile) {
    // VIRUS is a program's path as the file chooser gave it, so it stays whole even with blanks in
    // it; only the parameters are split into words.
    std::string program = s.VIRUS.empty() ? FindProgram("clamscan") : s.VIRUS;
    if (program.empty()) return {};
    std::vector<std::string> argv{program};
    for (auto& w : SplitCommand(s.VIRUS1)) argv.push_back(std::move(w));
    argv.push_back(localFile);
    return argv;
}

bool IsHtmlFileName(const std::string& localFile) {
    std::string lower = localFile;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto endsWith = [&](const char* suffix) {
        std::string s(suffix);
        return lower.size() >= s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
    };
    return endsWith("htm") || endsWith("html") || endsWith("shtml");
}

void CompletionActions::OnLocalFile(const JobRecord& job, bool finished) {
    if (!finished) return;
    const DownloadSettings& s = core_.settings();
    if (s.RUNVIRUS) {
        auto argv = ScannerArguments(s, job.LOCALFILE);
        if (!argv.empty()) host_.StartScanner(argv);
    }
    if (s.HTML && IsHtmlFileName(job.LOCALFILE)) {
        if (!host_.OpenHtmlLinks(job.URLNAME, job.LOCALFILE)) host_.Skipped(IDS_SKIPPED_HTML);
    }
}

void CompletionActions::AfterJob(const std::string& name, bool finished) {
    // A modal dialog of this or another job's actions may have moved or removed jobs: the job is
    // found again by its name.
    if (finished && core_.settings().DELETE) {
        const JobId id = core_.FindByName(name);
        if (id && !core_.HasJob(id)) core_.DeleteJob(id);
    }
    if (!core_.AnyJob()) AfterLastJob();
}

void CompletionActions::AfterLastJob() {
    // A countdown's own event loop may see the end of a job that was started meanwhile; that end
    // does not open a second countdown over the first.
    if (inAfterLast_) return;
    inAfterLast_ = true;
    const DownloadSettings s = core_.settings();
    if (s.USEAUTOHANGUP || s.AUTOSHUTDOWN) {
        if (core_.dialUp().Connected()) {
            if (host_.HangupCountdown()) {
                if (s.DIALAUTOHANGUP) {
                    core_.PostToView(msg::Command{ID_HANGUP});
                }
                if (s.USESOUND && !s.SOUND5.empty()) host_.PlaySound(s.SOUND5);
            }
        }
        if (s.AUTOSHUTDOWN && host_.ShutdownCountdown()) {
            // A refused request ends here: nothing further happens.
            if (host_.RequestShutdown() && s.USESOUND && !s.SOUND6.empty()) host_.PlaySound(s.SOUND6);
        }
    }
    inAfterLast_ = false;
}

}  // namespace qb
