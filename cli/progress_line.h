#pragma once
// The texts of quillaby-cli's progress view, made from a job's figures without any output, so
// that a terminal line, a plain line for a pipe and the closing summary are one set of rules.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qb::cli {

struct JobFigures {
    std::string url;
    std::string status;          // shown while no rate is known yet (Connecting, Waiting...)
    int64_t total = -1;          // bytes; 0 or less while the length is unknown
    int64_t downloaded = 0;
    int64_t rate = -1;           // bytes per second; less than 0 while unknown
    int64_t connections = -1;    // less than 0 while unknown
};

// 1023 B, 1.0 KiB, 12.3 MiB, 4.50 GiB: binary multiples, three significant figures or more.
std::string FormatSize(int64_t bytes);
// FormatSize per second.
std::string FormatRate(int64_t bytesPerSecond);
// Seconds as "3.2 s" below a minute, else hh:mm:ss.
std::string FormatElapsed(double seconds);
// `text` cut to `width` characters (UTF-8 code points) by replacing its middle with "...", so
// that both the host and the file name stay readable.
std::string ElideMiddle(const std::string& text, size_t width);

// One line for a job: URL, percentage, sizes, rate, time left, connections. With a width, the
// line is shorter than it (a line as wide as the terminal wraps there and breaks the redraw):
// the URL is shortened in its middle first, then the last fields are left out. Width 0: no limit.
std::string ProgressLine(const JobFigures& job, size_t width);
// The closing line of a finished job: its size, the time this run took, the average rate of
// the bytes this run fetched, and the local file.
std::string SummaryLine(int64_t size, int64_t fetched, double seconds, const std::string& localFile);

}  // namespace qb::cli
