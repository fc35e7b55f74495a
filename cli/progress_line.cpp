/*
 * Formats a job's figures as text and fits them into a terminal's width. The size, rate and time
 * formatters build the fields, Join puts them together, and ProgressLine drops fields and shortens
 * the URL until the line fits. Widths are counted in UTF-8 code points while strings are cut at
 * byte offsets, so CodePoints and OffsetOfCodePoint have to agree on where a character begins. The
 * functions share no changing state, and words and units come from the string table.
 */
#include "cli/progress_line.h"

#include <cstdio>
#include <vector>

#include "engine/job_columns.h"
#include "resources/string_table.h"

namespace qb::cli {
namespace {

// The URL keeps at least this much of itself before fields are left out for it.
constexpr size_t kShortestUrl = 16;

// Counts the bytes that are not continuation bytes (binary 10xxxxxx), so a two-byte letter counts
// once. Double-width characters count as one as well.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The byte offset where code point `n` begins (s.size() when s is shorter).
size_t OffsetOfCodePoint(const std::string& s, size_t n) {
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (seen++ == n) return i;
    }
    return s.size();
}

std::string Number(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Empty parts leave no separator behind, which lets ProgressLine keep an empty percentage field
// while the length is unknown.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (p.empty()) continue;
        if (!out.empty()) out += "  ";
        out += p;
    }
    return out;
}

}  // namespace

std::string FormatSize(int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1024) return FormatString(LoadString(IDS_CLI_SIZE_BYTES), {std::to_string(bytes)});
    static const uint32_t kUnits[] = {IDS_CLI_SIZE_KIB, IDS_CLI_SIZE_MIB, IDS_CLI_SIZE_GIB};
    double v = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // 1023.95 KiB would print as 1024.0 KiB: such a figure is the next unit's 1.0.
    while (unit + 1 < std::size(kUnits) && v >= 1023.95) {
        v /= 1024.0;
        ++unit;
    }
    // Two decimals only for GiB below 9.995; from there "%.2f" would round to 10.00, so one
    // decimal is enough. GiB is the last unit, and larger sizes just grow, as in 2048.0 GiB.
    return FormatString(LoadString(kUnits[unit]), {Number(v < 9.995 && unit == 2 ? "%.2f" : "%.1f", v)});
}

std::string FormatRate(int64_t bytesPerSecond) {
    return FormatString(LoadString(IDS_CLI_PER_SECOND), {FormatSize(bytesPerSecond)});
}

std::string FormatElapsed(double seconds) {
    if (seconds < 0) seconds = 0;
    // 59.95 would print as 60.0, so from there the seconds are rounded to a whole number and shown
    // as a duration.
    if (seconds < 59.95) return FormatString(LoadString(IDS_CLI_SECONDS), {Number("%.1f", seconds)});
    return FormatDuration(static_cast<uint64_t>(seconds + 0.5));
}

std::string ElideMiddle(const std::string& text, size_t width) {
    const size_t n = CodePoints(text);
    if (n <= width) return text;
    static const std::string kDots = "...";
    // No room for the dots and any text, so the beginning alone is kept.
    if (width <= kDots.size()) return text.substr(0, OffsetOfCodePoint(text, width));
    const size_t keep = width - kDots.size();
    // The head gets the odd character: 26 letters at width 10 keep 7, as 4 and 3, giving
    // "abcd...xyz".
    const size_t head = (keep + 1) / 2, tail = keep - head;
    return text.substr(0, OffsetOfCodePoint(text, head)) + kDots + text.substr(OffsetOfCodePoint(text, n - tail));
}

// The fields are pushed in order of importance, because shortening removes them from the end.
std::string ProgressLine(const JobFigures& job, size_t width) {
    const bool known = job.total > 0;
    std::vector<std::string> fields;
    fields.push_back(known ? Number("%.1f%%", static_cast<double>(job.downloaded) * 100.0 / static_cast<double>(job.total))
                           : std::string());
    fields.push_back(known ? FormatSize(job.downloaded) + "/" + FormatSize(job.total) : FormatSize(job.downloaded));
    if (job.rate >= 0) {
        fields.push_back(FormatRate(job.rate));
        // A rate of 0 is shown but gives no time left, which also avoids dividing by zero. A
        // complete job gives none either.
        if (known && job.rate > 0 && job.downloaded < job.total)
            fields.push_back(FormatString(LoadString(IDS_CLI_TIME_LEFT),
                                          {FormatDuration(static_cast<uint64_t>((job.total - job.downloaded) / job.rate))}));
    } else {
        fields.push_back(job.status);
    }
    if (job.connections >= 0)
        fields.push_back(FormatString(LoadString(IDS_CLI_CONNECTIONS), {std::to_string(job.connections)}));
    // Must return before `width - 1`, which would wrap around to a huge number for 0.
    if (width == 0) return Join({job.url, Join(fields)});

    const size_t room = width - 1;
    const size_t urlWanted = std::min(CodePoints(job.url), kShortestUrl);
    // Fields go from the end until the URL has its shortest form beside them.
    std::string tail = Join(fields);
    // The 2 is Join's separator. At width 40 the room is 39, so the tail may take 39 - 2 - 16 =
    // 21: "45.0%  45.0 MiB/100.0 MiB" is 25 and loses its sizes, and "45.0%" then leaves 32 for
    // the URL. The first field stays even if it is empty.
    while (fields.size() > 1 && CodePoints(tail) + 2 + urlWanted > room) {
        fields.pop_back();
        tail = Join(fields);
    }
    const size_t tailWidth = CodePoints(tail);
    // When the remaining field cannot stand beside a URL, the URL gets the whole room and the
    // field is left out below.
    const size_t urlRoom = tailWidth + 2 < room ? room - tailWidth - 2 : room;
    // A URL that must be shortened gives up its scheme before its host and file name.
    std::string url = job.url;
    const size_t scheme = url.find("://");
    if (CodePoints(url) > urlRoom && scheme != std::string::npos) url.erase(0, scheme + 3);
    url = ElideMiddle(url, urlRoom);
    std::string line = tailWidth + 2 < room ? Join({url, tail}) : url;
    return line.substr(0, OffsetOfCodePoint(line, room));
}

std::string SummaryLine(int64_t size, int64_t fetched, double seconds, const std::string& localFile) {
    // Without a measured time the fetched bytes stand in for the rate, so nothing is divided by
    // zero.
    const int64_t rate = seconds > 0 ? static_cast<int64_t>(static_cast<double>(fetched) / seconds) : fetched;
    return FormatString(LoadString(IDS_CLI_SUMMARY), {FormatSize(size), FormatElapsed(seconds), FormatRate(rate), localFile});
}

}  // namespace qb::cli
