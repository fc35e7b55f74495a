/*
 * Writes a small text report beside a job's local file when the job's record asks for one, stamped
 * with the local time.
 */
#include "engine/job_log.h"

#include <cstdio>
#include <ctime>

namespace qb {

std::string JobLogPath(const std::string& localFile) { return localFile + ".Quillaby.txt"; }

std::string JobLogTime(const std::tm& t) {
    // The month names are English whatever the locale is.
    static const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
    char buf[64];
    // tm_mon counts from 0 and tm_year from 1900: month 2, day 5, year 124 at 9:07:03 give "March
    // 05,2024 09:07:03".
    std::snprintf(buf, sizeof buf, "%s %02d,%04d %02d:%02d:%02d", kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

void WriteJobLog(const JobRecord& rec, int64_t downloaded, int kind) {
    if (!rec.LOG) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const char* status = kind == 0 ? "Stop" : kind == 1 ? "Finish" : "No Start";
    // Mode "wb" empties an existing report, so the file holds only the latest one. If it cannot be
    // opened, the report is dropped and the caller is not told.
    std::FILE* f = std::fopen(JobLogPath(rec.LOCALFILE).c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "Time:  %s\r\nURL:  %s\r\nFile:  %s\r\nComment:  %s\r\nLength:  %lld\r\nDownload:  %lld\r\nStatus:  %s\r\n",
                 JobLogTime(local).c_str(), rec.URLNAME.c_str(), rec.LOCALFILE.c_str(), rec.COMMENT.c_str(),
                 static_cast<long long>(rec.LENGTH), static_cast<long long>(downloaded), status);
    std::fclose(f);
}

}  // namespace qb
