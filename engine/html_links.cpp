/*
 * Collects the href and src values of an HTML text and turns them into URLs that can become jobs.
 * The scanner is a state machine over single characters whose whole state is in its members, so
 * input may be cut anywhere between calls of Feed. Finish must follow the last Feed, or a value
 * still being read is missing from the lists. ImportScannedLinks then decodes, trims, resolves and
 * filters each raw value, in that order.
 */
#include "engine/html_links.h"

#include <strings.h>

#include <cctype>

namespace qb {
namespace {

// Changes ASCII letters only, whatever the locale, so bytes of other encodings pass through as
// they are.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The blanks HTML allows around "=" and around a URL: space, tab, line feed, form feed, return.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string TrimBlanks(const std::string& s) {
    size_t from = 0, to = s.size();
    while (from < to && IsBlank(s[from])) ++from;
    while (to > from && IsBlank(s[to - 1])) --to;
    return s.substr(from, to - from);
}

}  // namespace

// The first letter has already been consumed by the caller, so word_ starts at the second.
void HtmlLinkScanner::StartWord(bool image) {
    image_ = image;
    word_ = image ? "rc" : "ref";
    state_ = State::Word;
}

void HtmlLinkScanner::Emit() {
    (image_ ? images_ : links_).push_back(std::move(value_));
    // A moved-from string has no specified content, so it is cleared before the next value.
    value_.clear();
}

// Also called when a completed word turns out to have no "=", so that the character in hand can
// begin the next word: in "href src=x" the "s" starts "src".
void HtmlLinkScanner::InText(char c) {
    if (char l = Lower(c); l == 'h' || l == 's') StartWord(l == 's');
    else state_ = State::Text;
}

void HtmlLinkScanner::Feed(std::string_view data) {
    for (char c : data) {
        switch (state_) {
        case State::Done:
            return;
        case State::Text:
            InText(c);
            break;
        case State::Word:
            if (Lower(c) == *word_) {
                // The terminating NUL of the literal marks the word as complete.
                if (*++word_ == '\0') state_ = State::BeforeEquals;
                break;
            }
            // The look-ahead ends at the first character that breaks the word; that character is
            // only tried as the start of "src" after an "h", and is otherwise not looked at again:
            // so "hhref" is missed and "hsrc" found.
            if (!image_ && Lower(c) == 's') StartWord(true);
            else state_ = State::Text;
            break;
        case State::BeforeEquals:
            // Only an attribute has a value: the word in running text or another name has none.
            if (IsBlank(c)) break;
            if (c == '=') state_ = State::BeforeValue;
            else InText(c);
            break;
        case State::BeforeValue:
            if (IsBlank(c)) break;
            value_.clear();
            if (c == '"' || c == '\'') {
                // Only the same quote ends the value, so blanks, ">" and the other kind of quote
                // may stand inside it.
                quote_ = c;
                state_ = State::Value;
            } else if (c == '>') {
                state_ = State::Text;  // "href=>": an empty value, nothing to list
            } else {
                quote_ = 0;
                state_ = State::Value;
                // An unquoted value has no opening mark to skip: this character is already its
                // first.
                value_ += c;
            }
            break;
        case State::Value:
            if (quote_ ? c == quote_ : (IsBlank(c) || c == '>')) {
                Emit();
                state_ = State::Text;
                break;
            }
            value_ += c;
            // Bounds the memory a value with no closing quote can take; what follows the cut is
            // scanned as text again.
            if (value_.size() == kMaxValue) {
                Emit();
                state_ = State::Text;
            }
            break;
        }
    }
}

// A value cut off by the end of input is still listed. Afterwards Feed ignores its data.
void HtmlLinkScanner::Finish() {
    if (state_ == State::Value) Emit();
    state_ = State::Done;
}

std::string PageBase(const std::string& pageUrl) {
    size_t slash = pageUrl.rfind('/');
    return slash == std::string::npos ? std::string() : pageUrl.substr(0, slash + 1);
}

std::string PageRoot(const std::string& pageUrl) {
    size_t scheme = pageUrl.find("//");
    if (scheme == std::string::npos) return {};
    // Starts after the two slashes, so the second of them is not taken for the end of the host.
    size_t slash = pageUrl.find('/', scheme + 2);
    return slash == std::string::npos ? std::string() : pageUrl.substr(0, slash);
}

// Plain joining is enough: a base that is not empty ends in "/", and the root ends before the "/"
// that the value brings along.
std::string ResolveLink(const std::string& base, const std::string& root, const std::string& value) {
    if (value.find(':') != std::string::npos) return value;
    if (!value.empty() && value[0] == '/') return root + value;
    return base + value;
}

// Makes a single pass and never reads its own output again, so "&amp;lt;" becomes "&lt;" and not
// "<".
std::string DecodeHtmlEntities(const std::string& value) {
    static const struct { const char* name; char c; } kNamed[] = {
        {"amp;", '&'}, {"quot;", '"'}, {"apos;", '\''}, {"lt;", '<'}, {"gt;", '>'},
    };
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        if (value[i] != '&') {
            out += value[i++];
            continue;
        }
        bool done = false;
        for (const auto& e : kNamed) {
            size_t n = std::char_traits<char>::length(e.name);
            // The names include their ";", so "&amp" without one is no match and stays as written.
            if (value.size() - i - 1 >= n && strncasecmp(value.c_str() + i + 1, e.name, n) == 0) {
                out += e.c;
                i += 1 + n;
                done = true;
                break;
            }
        }
        if (!done && i + 2 < value.size() && value[i + 1] == '#') {
            // Numeric references only for printable ASCII: anything else is left for the server.
            bool hex = value[i + 2] == 'x' || value[i + 2] == 'X';
            size_t j = i + (hex ? 3 : 2);
            unsigned code = 0;
            size_t digits = 0;
            // Six digits at most keep `code` from overflowing; with a seventh, the ";" test below
            // fails and the reference stays as written.
            while (j < value.size() && digits < 6 && (hex ? std::isxdigit(static_cast<unsigned char>(value[j])) : std::isdigit(static_cast<unsigned char>(value[j])))) {
                char d = value[j];
                // For "&#x2F;" the digits give 2, then 2 * 16 + 15 = 47, which is "/".
                code = code * (hex ? 16 : 10) + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : Lower(d) - 'a' + 10);
                ++j;
                ++digits;
            }
            if (digits > 0 && j < value.size() && value[j] == ';' && code >= 0x20 && code < 0x7f) {
                out += static_cast<char>(code);
                i = j + 1;
                done = true;
            }
        }
        // Copies just the "&" of an unknown reference; the characters after it go through the loop
        // as ordinary text.
        if (!done) out += value[i++];
    }
    return out;
}

namespace {

// Runs on the resolved URL, so a value that brought its own scheme, such as "mailto:" or
// "javascript:", is turned down here. The unsigned char lets bytes from 0x80 up pass the control
// character test.
bool Acceptable(const std::string& url) {
    if (url.empty()) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    size_t colon = url.find(':');
    if (colon == std::string::npos) return true;  // relative to a page without an address: shown as written
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = Lower(c);
    return scheme == "http" || scheme == "https" || scheme == "ftp";
}

}  // namespace

ImportedLinks ImportHtmlLinks(const std::string& pageUrl, std::string_view html) {
    HtmlLinkScanner scanner;
    scanner.Feed(html);
    scanner.Finish();
    return ImportScannedLinks(pageUrl, scanner);
}

ImportedLinks ImportScannedLinks(const std::string& pageUrl, const HtmlLinkScanner& scanner) {
    const std::string base = PageBase(pageUrl), root = PageRoot(pageUrl);
    ImportedLinks out;
    // Keeps the order of the page and does not remove duplicates.
    auto take = [&](const std::vector<std::string>& from, std::vector<std::string>& to) {
        for (const auto& v : from) {
            // Decoding comes first, so a blank written as "&#32;" at either end is trimmed too.
            const std::string value = TrimBlanks(DecodeHtmlEntities(v));
            // Nothing to fetch: an empty link, or one to a place within this page.
            if (value.empty() || value[0] == '#') continue;
            // Resolved only after the test above, since with the base in front an empty value or
            // "#top" would look like a link to fetch.
            std::string url = ResolveLink(base, root, value);
            if (Acceptable(url)) to.push_back(std::move(url));
        }
    };
    take(scanner.links(), out.links);
    take(scanner.images(), out.images);
    return out;
}

}  // namespace qb
