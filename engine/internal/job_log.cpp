#include "engine/internal/job_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace qb {

std::string JobLogPath(const std::string& localFile) { return localFile + ".Quillaby.txt"; }

std::string JobLogTime(const std::tm& t) {
    // Not strftime: the month names are English whatever the locale is.
    static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %02d,%04d %02d:%02d:%02d", kMonths[((t.tm_mon % 12) + 12) % 12], t.tm_mday,
                  t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

std::string FormatJobLog(const JobRecord& rec, int64_t downloaded, int kind, const std::tm& when) {
    const char* status = kind == JobLogStop ? "Stop" : kind == JobLogFinish ? "Finish" : "No Start";
    std::string text;
    text += "Time:  " + JobLogTime(when) + "\r\n";
    text += "URL:  " + rec.URLNAME + "\r\n";
    text += "File:  " + rec.LOCALFILE + "\r\n";
    text += "Comment:  " + rec.COMMENT + "\r\n";
    text += "Length:  " + std::to_string(static_cast<long long>(rec.LENGTH)) + "\r\n";
    text += "Download:  " + std::to_string(static_cast<long long>(downloaded)) + "\r\n";
    text += "Status:  " + std::string(status) + "\r\n";
    // The mirrors the job stopped using, one a line.
    size_t from = 0;
    while (from < rec.DROPPED.size()) {
        size_t end = rec.DROPPED.find('\n', from);
        if (end == std::string::npos) end = rec.DROPPED.size();
        if (end > from) text += "Dropped:  " + rec.DROPPED.substr(from, end - from) + "\r\n";
        from = end + 1;
    }
    return text;
}

void WriteJobLog(const JobRecord& rec, int64_t downloaded, int kind) {
    if (!rec.LOG) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string text = FormatJobLog(rec, downloaded, kind, local);
    // A link at the log's path is not followed: its truncation would empty what it points to.
    int fd = ::open(JobLogPath(rec.LOCALFILE).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The log is a courtesy to the user: a short or failed write leaves the job alone.
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}  // namespace qb
