// One version of the file, or an error: what a job does when the file on the server is no longer
// the one its download began with. The run starts over once on the new version; a change after
// that ends it with FileChanged, never with a file of two versions.
#include <mutex>

#include "engine/internal/job.h"
#include "engine/job_columns.h"
#include "resources/string_table.h"

namespace qb {

void file::AnotherVersionSeen() {
    int was = VersionUnchanged;
    {
        // Under the list lock, as the claims read it: no block is claimed after this.
        std::lock_guard<std::mutex> lock(listLock_);
        was = versionState_.load();
        if (was == VersionUnchanged) versionState_ = VersionRestartPending;
    }
    if (was == VersionRestartPending) return;  // another piece saw it first: the pieces are stopping
    if (was == VersionRestarted) {
        FailJob({ErrorKind::FileChanged, LoadString(IDS_FILE_CHANGED)});
        return;
    }
    PostStatusLine(LoadString(IDS_FILE_CHANGED_RESTART));
    // The coordinator starts over once the last worker's end message came (OnWorkerDone).
    StopWorkers();
}

void file::RestartOnNewVersion() {
    {
        std::lock_guard<std::mutex> lock(fileLock_);
        // Neither the old version's blocks nor their map are worth a write: the new download
        // truncates the file. Killed before that, the next run finds the old blocks with the
        // record that describes them, and its probe the change.
        CloseLocalFile();
    }
    FreeMap();
    downloaded = 0;
    ResetHandOut();
    SetWorkerError({});
    versionState_ = VersionRestarted;
    StartProbe();
}

bool file::StartOverOnNewVersion(readfile* probe) {
    if (versionState_.exchange(VersionRestarted) == VersionRestarted) {
        // The file changed once more in this run: no download of one version is to be had.
        AttemptFailed({ErrorKind::FileChanged, LoadString(IDS_FILE_CHANGED)});
        FailureExit();
        return false;
    }
    PostStatusLine(LoadString(IDS_FILE_CHANGED_RESTART));
    FreeMap();
    downloaded = 0;
    ResetHandOut();
    // As a new download: the record forgets the old length, the file is truncated and gets an
    // all-missing map, and only then does the record learn the new version.
    return PrepareNewDownload(probe);
}

}  // namespace qb
