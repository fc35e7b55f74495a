#include "engine/url_file_name.h"

#include <strings.h>

#include <algorithm>

#include "engine/job_url.h"

namespace qb {
namespace {

// What a folder entry's name may hold at most on Linux file systems.
constexpr size_t kMaxNameBytes = 255;
// A longer "suffix" is text with a dot in it rather than a file type; a cut name need not keep it.
constexpr size_t kMaxKeptSuffix = 16;

const char* const kNoName = "noname.html";

bool IsBlank(char c) { return c == ' '; }

// A cut never splits a UTF-8 sequence, and keeps the file type when it is a short one.
void CutToNameLimit(std::string& name) {
    if (name.size() <= kMaxNameBytes) return;
    const std::string suffix = FileNameSuffix(name);
    const std::string tail = suffix.empty() || suffix.size() > kMaxKeptSuffix ? std::string() : "." + suffix;
    size_t end = kMaxNameBytes - tail.size();
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name = name.substr(0, end) + tail;
}

// A piece of the URL, still percent-encoded, made a name a file can have; empty when none is left.
std::string NameOf(const std::string& encoded) {
    std::string name;
    for (unsigned char c : PercentDecoded(encoded)) {
        if (c == '/') {
            name += '_';  // a name, never a path into another folder
        } else if (c >= 0x20 && c != 0x7F) {
            name += static_cast<char>(c);
        }
    }
    // A leading dot would hide the file, or name the folder itself ("." and "..").
    size_t begin = 0;
    while (begin < name.size() && (name[begin] == '.' || IsBlank(name[begin]))) ++begin;
    size_t end = name.size();
    while (end > begin && IsBlank(name[end - 1])) --end;
    name = name.substr(begin, end - begin);
    CutToNameLimit(name);
    return name;
}

// The text after the last '/' or '\' of `s`, or all of it.
std::string LastPart(const std::string& s) {
    const size_t sep = s.find_last_of("/\\");
    return sep == std::string::npos ? s : s.substr(sep + 1);
}

}  // namespace

std::string FileNameSuffix(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string UrlFileName(const std::string& url) {
    const size_t scheme = url.find("://");
    const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    // The FTP session sends the whole path, '?' and '#' included, as the file's name.
    const bool ftp = scheme == 3 && strncasecmp(url.c_str(), "ftp", 3) == 0;
    const size_t end = std::min(url.size(), ftp ? std::string::npos : url.find_first_of("?#", authority));
    const size_t pathStart = std::min(end, url.find_first_of("/\\", authority));
    const std::string segment = NameOf(LastPart(url.substr(pathStart, end - pathStart)));
    if (!FileNameSuffix(segment).empty()) return segment;

    if (end < url.size() && url[end] == '?') {
        const size_t hash = std::min(url.size(), url.find('#', end));
        const std::string query = url.substr(end + 1, hash - end - 1);
        const std::string last = query.substr(query.rfind('&') + 1);  // npos + 1 is 0
        const size_t eq = last.find('=');
        const std::string value = NameOf(LastPart(eq == std::string::npos ? last : last.substr(eq + 1)));
        if (!FileNameSuffix(value).empty()) return value;
    }
    return segment.empty() ? kNoName : segment;
}

}  // namespace qb
