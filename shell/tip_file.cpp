/*
 * Serves tips one line at a time from a text file and keeps the read offset in the profile store
 * between runs. The constructor restores the offset, or drops it when the file's time stamp
 * differs from the stored one, and loads the first tip through ReadNextTip. Later calls move the
 * same FILE position on, and the destructor stores where it ended.
 */
#include "shell/tip_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "engine/profile_store.h"
#include "engine/prompt.h"
#include "engine/settings.h"
#include "resources/string_table.h"

namespace qb {
namespace {

// The file's creation time where the file system keeps one, else its last change.
std::string CreationTimeText(const std::string& path) {
    // Stays 0 when the call below fails, so the stamp is then the text of the epoch and not an
    // error.
    time_t t = 0;
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0)
        t = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_mtime.tv_sec;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) t = st.st_mtime;
#endif
    char buf[64] = {};
    ::ctime_r(&t, buf);
    std::string s(buf);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    return s;
}

bool Skipped(const char* line) {
    return line[0] == ' ' || line[0] == '\t' || line[0] == '\n' || line[0] == '\r' || line[0] == ';' || line[0] == '\0';
}

}  // namespace

TipFile::TipFile(ProfileStore& store, Prompt& prompt, const std::string& path) : store_(store), prompt_(prompt) {
    // Stored inverted: 0 means show the tips, 1 means do not.
    showAtStartup_ = store_.Get(kSection, tip_key::StartUp) == 0;
    long pos = static_cast<long>(store_.Get(kSection, tip_key::FilePos));
    file_ = std::fopen(path.c_str(), "r");
    if (!file_) {
        tip_ = LoadString(107);
        return;
    }
    std::string stamp = CreationTimeText(path);
    if (stamp != store_.Get(kSection, tip_key::TimeStamp)) {
        store_.Put(kSection, tip_key::TimeStamp, stamp);
        pos = 0;
    }
    // An offset past the end does not fail here; the first read then meets the end of the file and
    // ReadNextTip wraps to the start.
    if (std::fseek(file_, pos, SEEK_SET) != 0) {
        prompt_.ShowMessage(LoadString(108), LoadString(IDS_APP_NAME), PromptKind::Error);
        return;
    }
    ReadNextTip();
}

TipFile::~TipFile() {
    if (!file_) return;
    long pos = std::ftell(file_);
    // A failed ftell gives -1, and the offset stored earlier is kept.
    if (pos >= 0) store_.Put(kSection, tip_key::FilePos, static_cast<uint32_t>(pos));
    std::fclose(file_);
}

void TipFile::ReadNextTip() {
    if (!file_) return;
    char line[1000];
    // Two wraps without a tip line: the file has none.
    for (int wraps = 0; wraps < 2;) {
        if (!std::fgets(line, sizeof line, file_)) {
            // A read error ends up here too, and fseek alone would clear only the end-of-file
            // flag.
            std::clearerr(file_);
            if (std::fseek(file_, 0, SEEK_SET) != 0) {
                prompt_.ShowMessage(LoadString(108), LoadString(IDS_APP_NAME), PromptKind::Error);
                return;
            }
            // Reading may have begun in mid-file, so the first wrap proves nothing; the second
            // follows a full pass from the top.
            ++wraps;
            continue;
        }
        if (Skipped(line)) continue;
        tip_ = line;
        while (!tip_.empty() && (tip_.back() == '\n' || tip_.back() == '\r')) tip_.pop_back();
        return;
    }
    tip_.clear();
}

void TipFile::SetShowAtStartup(bool on) {
    showAtStartup_ = on;
    store_.Put(kSection, tip_key::StartUp, on ? 0 : 1);
}

}  // namespace qb
