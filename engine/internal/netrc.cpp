/*
 * Finds the login for a host in the user's .netrc file. The file is checked and read whole, its
 * text is cut into words by a small forward-only reader, and the words build a list of entries
 * that the lookup then searches. A login or password belongs to the newest entry, so the order of
 * words in the file matters. Words the parser does not know are skipped.
 */
#include "engine/internal/netrc.h"

#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "resources/string_table.h"

namespace qb {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Holds a reference to the text, which must outlive it. Next and SkipMacro share the position i_,
// which only moves forward.
class Tokens {
public:
    explicit Tokens(const std::string& t) : t_(t) {}

    // The next token; false at the end.
    bool Next(std::string& out) {
        out.clear();
        while (true) {
            while (i_ < t_.size() && IsSpace(t_[i_])) ++i_;
            // Only a '#' at the start of a token opens a comment: "pa#ss" stays whole, while a
            // value that begins with '#' needs quotes. The loop goes round again because blanks or
            // another comment may follow.
            if (i_ < t_.size() && t_[i_] == '#') {
                while (i_ < t_.size() && t_[i_] != '\n') ++i_;
                continue;
            }
            break;
        }
        if (i_ >= t_.size()) return false;
        // "" is a token too, so the end of the text is told by the return value, not by an empty
        // `out`. An unclosed quote runs to the end of the text.
        if (t_[i_] == '"') {
            for (++i_; i_ < t_.size() && t_[i_] != '"'; ++i_) {
                char c = t_[i_];
                if (c == '\\' && i_ + 1 < t_.size()) {
                    c = t_[++i_];
                    if (c == 'n') c = '\n';
                    else if (c == 'r') c = '\r';
                    else if (c == 't') c = '\t';
                }
                out += c;
            }
            if (i_ < t_.size()) ++i_;  // the closing quote
            return true;
        }
        while (i_ < t_.size() && !IsSpace(t_[i_])) out += t_[i_++];
        return true;
    }

    // A macro's body: the lines after its name up to the first empty line.
    void SkipMacro() {
        while (i_ < t_.size() && t_[i_] != '\n') ++i_;  // the rest of the macdef line
        while (i_ < t_.size()) {
            // In "macdef m\nls\n\nmachine" i_ starts at the line end at 8, moves to the one at 11,
            // and finds the next at 12: an empty line, where the macro ends.
            const size_t end = t_.find('\n', i_ + 1);
            if (end == std::string::npos) {
                // Without an empty line the macro takes up the rest of the text.
                i_ = t_.size();
                return;
            }
            // i_ is at a line end: the next line is empty when another follows at once.
            if (end == i_ + 1 || (end == i_ + 2 && t_[i_ + 1] == '\r')) {
                i_ = end;
                return;
            }
            i_ = end;
        }
    }

private:
    const std::string& t_;
    size_t i_ = 0;
};

}  // namespace

std::vector<NetrcEntry> ParseNetrc(const std::string& text) {
    std::vector<NetrcEntry> out;
    Tokens tokens(text);
    std::string word, value;
    while (tokens.Next(word)) {
        if (word == "machine") {
            if (!tokens.Next(value)) break;
            out.push_back(NetrcEntry{value, false, "", ""});
        } else if (word == "default") {
            out.push_back(NetrcEntry{"", true, "", ""});
        } else if (word == "login" || word == "password" || word == "account") {
            // The value of account is read as well, though not kept, so that it cannot be taken
            // for a keyword.
            if (!tokens.Next(value)) break;
            if (out.empty()) continue;  // a value before any machine belongs to none
            if (word == "login") out.back().login = value;
            else if (word == "password") out.back().password = value;
        } else if (word == "macdef") {
            tokens.Next(value);
            tokens.SkipMacro();
        }
    }
    return out;
}

std::optional<NetrcLogin> FindNetrcLogin(const std::vector<NetrcEntry>& entries, const std::string& host) {
    // Two passes, so that a default entry placed before the machine's own does not win.
    for (const auto& e : entries)
        if (!e.isDefault && strcasecmp(e.machine.c_str(), host.c_str()) == 0) return NetrcLogin{e.login, e.password};
    for (const auto& e : entries)
        if (e.isDefault) return NetrcLogin{e.login, e.password};
    return std::nullopt;
}

std::optional<std::vector<NetrcEntry>> ReadUserNetrc() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) home = h;
    else if (passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    if (home.empty()) return std::nullopt;
    const std::string path = home + "/.netrc";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    // Checked on the open descriptor, so the file examined is the one that is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // Passwords that others can read are not the user's secrets any more; using them anyway
    // would hide that.
    if (st.st_mode & (S_IRGRP | S_IROTH)) {
        ::close(fd);
        // The exchange lets one thread print the warning even when several get here at once.
        static std::atomic<bool> warned{false};
        if (!warned.exchange(true))
            std::fprintf(stderr, "%s\n", FormatString(LoadString(IDS_NETRC_IGNORED), {path}).c_str());
        return std::nullopt;
    }
    std::string text;
    char buf[4096];
    // The size is tested before each append, so the text may pass 1 MiB by less than one buffer;
    // what follows is left out. A read error ends the loop as the end of the file does.
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < (1u << 20)) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return ParseNetrc(text);
}

}  // namespace qb
