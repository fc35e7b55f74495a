#pragma once
#include <string>
#include <vector>

#include "engine/settings.h"

namespace qb {

struct JobRecord;
class JobListCore;

// What the completion actions need of a front end. Everything is called on the job list's thread;
// the countdowns and the links dialog may run a nested event loop.
class CompletionHost {
public:
    virtual ~CompletionHost() = default;
    // Starts the virus scanner with the argument list; the view does not wait and ignores a failure.
    virtual void StartScanner(const std::vector<std::string>& argv) = 0;
    // The "Select URL from a file" dialog over a finished HTML page; false when this front end has none.
    virtual bool OpenHtmlLinks(const std::string& url, const std::string& localFile) = 0;
    // The ten-second confirmations: true for OK (the button or the time running out).
    virtual bool HangupCountdown() = 0;
    virtual bool ShutdownCountdown() = 0;
    // Asks the system to power off; false when refused.
    virtual bool RequestShutdown() = 0;
    virtual void PlaySound(const std::string& name) = 0;
    // An action this front end left out (the CLI says so).
    virtual void Skipped(uint32_t textId) {}
};

// The scanner's argument list: VIRUS (or clamscan where it is installed and VIRUS is empty), the
// words of VIRUS1 and the file as one argument. Empty when there is no scanner to start.
std::vector<std::string> ScannerArguments(const DownloadSettings& s, const std::string& localFile);

// True when the file name ends, letter case ignored, in htm, html or shtml.
bool IsHtmlFileName(const std::string& localFile);

// The actions of a run that is over (OnJobEnded): on the local file while the job still exists,
// then removal and what follows the last job.
class CompletionActions {
public:
    CompletionActions(JobListCore& core, CompletionHost& host) : core_(core), host_(host) {}

    // Step 6: the virus scan and the links of an HTML page, only for a finished job.
    void OnLocalFile(const JobRecord& job, bool finished);
    // Step 8, after the job's object is gone: removal of a finished job, hang-up and shutdown
    // once the list holds no job.
    void AfterJob(const std::string& name, bool finished);

private:
    void AfterLastJob();

    JobListCore& core_;
    CompletionHost& host_;
    bool inAfterLast_ = false;
};

}  // namespace qb
