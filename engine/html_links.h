#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// Finds the values of href and src in HTML, letters of the word compared without regard to case.
// A value is read as HTML writes an attribute's: the word, optional blanks, "=", optional blanks,
// then text in double quotes, in single quotes, or unquoted up to a blank or ">". A word not
// followed by "=" has no value. Fed bytes in pieces of any size; no I/O. Values are the raw text
// (at most kMaxValue bytes), in the order met. Works on the bytes alone, so a page in any
// ASCII-compatible encoding is scanned the same way.
class HtmlLinkScanner {
public:
    static constexpr size_t kMaxValue = 1023;

    // Consumes all of `data`.
    void Feed(std::string_view data);
    // The input ended: a value being read is kept as far as it went.
    void Finish();

    const std::vector<std::string>& links() const { return links_; }
    const std::vector<std::string>& images() const { return images_; }

private:
    enum class State { Text, Word, BeforeEquals, BeforeValue, Value, Done };
    void StartWord(bool image);
    void Emit();
    // A character met in Text: the start of a word, or nothing.
    void InText(char c);

    State state_ = State::Text;
    const char* word_ = nullptr;  // the rest of "href" or "src" being matched
    bool image_ = false;
    char quote_ = 0;  // the quote that ends the value; 0 for an unquoted one
    std::string value_;
    std::vector<std::string> links_, images_;
};

// The links and image sources of an HTML text, resolved against the page's address and cleaned:
// what a user may pick to download.
struct ImportedLinks {
    std::vector<std::string> links, images;
};

// The base of a page URL: up to and including its last "/" (empty without one).
std::string PageBase(const std::string& pageUrl);
// The root of a page URL: scheme, host and port, the text before the first "/" after "//"; empty
// when there is none.
std::string PageRoot(const std::string& pageUrl);
// A value with a ":" stays as it is; one starting with "/" goes after the root; any other after
// the base. Nothing else is normalised ("../", "#", "?" stay as written).
std::string ResolveLink(const std::string& base, const std::string& root, const std::string& value);
// The character references a page writes for "&", quotes and brackets inside an attribute,
// replaced by the characters they stand for; anything else stays as written.
std::string DecodeHtmlEntities(const std::string& value);
// Scans `html`, decodes, trims the blanks around each value, resolves against `pageUrl` and drops
// what cannot be a job: empty values, links within the page itself ("#top"), values holding
// control characters (CR, LF, NUL...) and schemes other than http, https and ftp.
ImportedLinks ImportHtmlLinks(const std::string& pageUrl, std::string_view html);
// The same for the values of a scanner fed in pieces (a file read in slices).
ImportedLinks ImportScannedLinks(const std::string& pageUrl, const HtmlLinkScanner& scanner);

}  // namespace qb
