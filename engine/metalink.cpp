// Metalink documents read with expat. A document is outside input: it may declare no DTD and
// no entity (expat never loads an external one itself, and with no declaration allowed there is
// nothing to expand), every text it holds is bounded, and a file name is taken only when it is a
// bare name.
#include "engine/metalink.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qb {

namespace {

constexpr std::string_view kNs4 = "urn:ietf:params:xml:ns:metalink";
constexpr std::string_view kNs3 = "http://www.metalinker.org/";
constexpr size_t kMaxText = 64 * 1024;  // the text of one element
constexpr size_t kMaxDepth = 32;

std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for a negative char, hence the cast to unsigned char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trimmed(std::string_view s) {
    const char* ws = " \t\r\n";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    const size_t b = s.find_last_not_of(ws);
    return std::string(s.substr(a, b - a + 1));
}

// Takes plain digits only, with no sign or blank. At most 18 digits keep the value below 10^18,
// which fits int64_t, so the loop needs no overflow test. On failure `out` is left as it was.
bool ParseCount(const std::string& text, int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// An empty string passes, so callers compare the length with HashHexLength first.
bool IsHex(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A name that cannot leave the download folder or hide in it, and prints as it is.
bool IsBareFileName(const std::string& name) {
    // The leading dot test also turns away "." and "..". The length counts bytes, not characters.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

// Builds the file list from expat's callbacks, static functions that get this object as user data.
// stack_ holds the open elements, text_ the characters since the last tag, and files_.back() is
// the file being filled while inFile_ is set. Parse runs first; Finish then checks the files as a
// whole and hands them to the document.
class Reader {
public:
    explicit Reader(MetalinkDocument& doc) : doc_(doc) {
        // In namespace mode expat reports a name as URI, separator, local name. The space chosen
        // here is what OnStart splits at.
        parser_ = XML_ParserCreateNS(nullptr, ' ');
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &Reader::Start, &Reader::End);
        XML_SetCharacterDataHandler(parser_, &Reader::Text);
        XML_SetStartDoctypeDeclHandler(parser_, &Reader::Doctype);
        XML_SetEntityDeclHandler(parser_, &Reader::EntityDecl);
    }
    ~Reader() { XML_ParserFree(parser_); }
    // A copy would free the same parser twice, and the callbacks would still go to the first
    // object.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void Parse(std::string_view xml) {
        // The int cast holds because ParseMetalink limits the size beforehand. A parser stopped by
        // Fail also returns XML_STATUS_ERROR, so the test of error_ keeps Fail's more exact reason
        // from being replaced by expat's.
        if (XML_Parse(parser_, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_ERROR && error_.empty())
            error_ = std::string("not a readable XML document (") + XML_ErrorString(XML_GetErrorCode(parser_)) + ", line " +
                     std::to_string(XML_GetCurrentLineNumber(parser_)) + ")";
        if (error_.empty() && !sawRoot_) error_ = "not a Metalink document";
        doc_.error = error_;
    }

private:
    struct Element {
        std::string name;  // the local name, for elements of a Metalink namespace (or none)
        bool ours = false;
    };

    // The first reason wins. XML_FALSE makes the stop final, yet expat may still deliver a
    // callback or two before XML_Parse returns, so handlers must cope with being called after a
    // failure.
    void Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        XML_StopParser(parser_, XML_FALSE);
    }

    // expat passes names and values alternately, ended by a null pointer. A missing attribute and
    // an empty one both give "".
    static std::string Attr(const XML_Char** attrs, const char* name) {
        for (int i = 0; attrs[i]; i += 2)
            if (std::strcmp(attrs[i], name) == 0) return attrs[i + 1];
        return {};
    }

    // Names an enclosing element, counted from the top of stack_. OnStart has already pushed the
    // new element, so its container is Parent(); OnEnd has already popped it, so there it is
    // Parent(0). With metalink, files, file on the stack, Parent() is "files" and Parent(0) is
    // "file". A foreign element gives an empty name and so matches no test.
    std::string_view Parent(size_t up = 1) const {
        if (stack_.size() < up + 1) return {};
        const Element& e = stack_[stack_.size() - 1 - up];
        return e.ours ? std::string_view(e.name) : std::string_view();
    }

    static void XMLCALL Start(void* self, const XML_Char* name, const XML_Char** attrs) {
        static_cast<Reader*>(self)->OnStart(name, attrs);
    }
    static void XMLCALL End(void* self, const XML_Char*) { static_cast<Reader*>(self)->OnEnd(); }
    static void XMLCALL Text(void* self, const XML_Char* s, int len) {
        auto* r = static_cast<Reader*>(self);
        // expat may deliver one element's text in several calls, so the limit applies to the sum,
        // not to a single chunk.
        if (r->text_.size() + static_cast<size_t>(len) > kMaxText) return r->Fail("an element's text is too long");
        r->text_.append(s, static_cast<size_t>(len));
    }
    static void XMLCALL Doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        static_cast<Reader*>(self)->Fail("a document type declaration is not accepted");
    }
    static void XMLCALL EntityDecl(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                                   const XML_Char*, const XML_Char*) {
        static_cast<Reader*>(self)->Fail("an entity declaration is not accepted");
    }

    // Records the element and reads its attributes. Its text is not known until OnEnd, so what a
    // hash or url needs from its start tag waits in hashType_ and the url members.
    void OnStart(const char* qname, const XML_Char** attrs) {
        if (stack_.size() >= kMaxDepth) return Fail("elements nested too deep");
        std::string_view full(qname);
        Element e;
        // The local name holds no space, so the last one is the separator:
        // "urn:ietf:params:xml:ns:metalink file" gives the namespace and "file". Without a space
        // the element has no namespace and is taken as Metalink's own.
        const size_t space = full.rfind(' ');
        if (space == std::string_view::npos) {
            e.name = std::string(full);
            e.ours = true;
        } else {
            const std::string_view ns = full.substr(0, space);
            e.name = std::string(full.substr(space + 1));
            e.ours = ns == kNs4 || ns == kNs3;
        }
        // Drops what the parent held before this tag, such as indentation, so that it does not run
        // into the child's text.
        text_.clear();
        if (stack_.empty()) {
            if (!e.ours || e.name != "metalink") return Fail("not a Metalink document");
            sawRoot_ = true;
        }
        // Foreign elements are pushed too, because OnEnd pops for each end tag and the parent
        // tests rely on the true nesting.
        stack_.push_back(e);
        if (!e.ours) return;
        const std::string& n = e.name;
        // Version 4 puts file directly under metalink, version 3 inside files.
        if (n == "file" && (Parent() == "metalink" || Parent() == "files")) {
            if (files_.size() >= kMetalinkMaxFiles) return Fail("more than " + std::to_string(kMetalinkMaxFiles) + " files");
            files_.emplace_back();
            inFile_ = true;
            // Stored as given; Finish judges the name once the whole document is read.
            files_.back().name = Attr(attrs, "name");
            pieceTypeKnown_ = false;
        } else if (inFile_ && n == "pieces") {
            MetalinkFile& f = files_.back();
            const std::string type = CanonicalHashType(Attr(attrs, "type"));
            int64_t length = 0;
            // The length must be above zero, as Finish divides by it.
            pieceTypeKnown_ = !type.empty() && ParseCount(Attr(attrs, "length"), length) && length > 0;
            // A second set of pieces of a stronger type replaces the first.
            if (pieceTypeKnown_ && (f.pieceType.empty() || HashStrength(type) > HashStrength(f.pieceType))) {
                f.pieceType = type;
                f.pieceLength = length;
                // Hashes gathered from the weaker set must go, or both sets would mix in one list.
                f.pieceHashes.clear();
                takingPieces_ = true;
            } else {
                // OnEnd passes over this set's hashes, for example a sha-1 set that follows a
                // sha-256 one.
                takingPieces_ = false;
            }
        } else if (inFile_ && n == "hash") {
            hashType_ = Attr(attrs, "type");
        } else if (inFile_ && n == "url") {
            // A source without a valid rank goes last. A preference is turned into a priority as
            // 101 minus its value, so 100 becomes 1 and 30 becomes 71; being read second, it wins
            // over a priority on the same element.
            urlPriority_ = 999999;
            int64_t v = 0;
            if (const std::string p = Attr(attrs, "priority"); ParseCount(p, v) && v >= 1 && v <= 999999) urlPriority_ = static_cast<int>(v);
            // Version 3 ranks by preference, 100 the best.
            if (const std::string p = Attr(attrs, "preference"); ParseCount(p, v) && v <= 100) urlPriority_ = static_cast<int>(101 - v);
            urlLocation_ = Attr(attrs, "location");
            urlType_ = Lower(Attr(attrs, "type"));
        }
    }

    void OnEnd() {
        // A root refused in OnStart was never pushed, yet for an empty element such as <other/>
        // expat still reports the end.
        if (stack_.empty()) return;
        // Copied, since pop_back destroys the original.
        const Element e = stack_.back();
        stack_.pop_back();
        const std::string text = Trimmed(text_);
        text_.clear();
        if (!e.ours || !inFile_) return;
        MetalinkFile& f = files_.back();
        const std::string& n = e.name;
        // Mirrors the test in OnStart, so a file element nested elsewhere does not close the
        // current one.
        if (n == "file" && (Parent(0) == "metalink" || Parent(0) == "files")) {
            inFile_ = false;
        } else if (n == "size" && Parent(0) == "file") {
            // A size that is present but unreadable fails the document, while an absent one leaves
            // -1.
            if (!ParseCount(text, f.size)) Fail("the size of " + f.name + " is not a number");
        } else if (n == "hash" && Parent(0) == "pieces") {
            if (!takingPieces_) return;
            if (f.pieceHashes.size() >= kMetalinkMaxPieces) return Fail("more than " + std::to_string(kMetalinkMaxPieces) + " pieces");
            std::string hex = Lower(text);
            // A malformed hash is an error and not skipped, since leaving one out would shift
            // those after it to the wrong piece.
            if (hex.size() != HashHexLength(f.pieceType) || !IsHex(hex)) return Fail("a piece hash of " + f.name + " is malformed");
            f.pieceHashes.push_back(std::move(hex));
        } else if (n == "hash" && (Parent(0) == "file" || Parent(0) == "verification")) {
            // hashType_ still holds the type from this element's start tag.
            const std::string type = CanonicalHashType(hashType_);
            if (type.empty()) return;  // a type this program does not check
            std::string hex = Lower(text);
            if (hex.size() != HashHexLength(type) || !IsHex(hex)) return Fail("the " + type + " hash of " + f.name + " is malformed");
            f.hashes.push_back({type, std::move(hex)});
        } else if (n == "url" && (Parent(0) == "file" || Parent(0) == "resources")) {
            // Other kinds of source are passed over without failing the document. Version 3 names
            // the kind in the type attribute; with none, the URL's scheme alone decides.
            if (!urlType_.empty() && urlType_ != "http" && urlType_ != "https" && urlType_ != "ftp") return;
            if (!IsFetchableUrl(text) || text.size() > 8192) return;
            for (unsigned char c : text)
                if (c < 0x21 || c == 0x7f) return;  // no blank or control byte inside a URL
            // Only accepted sources count towards the limit.
            if (f.sources.size() >= kMetalinkMaxSources) return Fail("more than " + std::to_string(kMetalinkMaxSources) + " sources for " + f.name);
            f.sources.push_back({text, urlPriority_, urlLocation_});
        }
    }

public:
    // After a successful parse: the files that can be fetched, checked as a whole.
    void Finish() {
        if (!error_.empty()) return;
        // Filled apart from doc_.files, so the document receives either the full checked list or
        // nothing.
        std::vector<MetalinkFile> usable;
        for (MetalinkFile& f : files_) {
            if (!IsBareFileName(f.name)) {
                error_ = "the file name \"" + PrintableName(f.name) + "\" is not a bare file name";
                break;
            }
            if (!f.pieceHashes.empty() && f.size >= 0) {
                // Rounds up to count a shorter last piece: 2500 bytes in pieces of 1000 give 3499
                // / 1000 = 3. Both numbers come from ParseCount and are below 10^18, so the sum
                // cannot overflow.
                const int64_t want = f.size == 0 ? 0 : (f.size + f.pieceLength - 1) / f.pieceLength;
                if (static_cast<int64_t>(f.pieceHashes.size()) != want) {
                    error_ = "the pieces of " + f.name + " do not cover its size";
                    break;
                }
            }
            // Placed after the name and piece checks, so a file that has no usable source can
            // still fail the document.
            if (f.sources.empty()) continue;  // only sources of other kinds
            std::stable_sort(f.sources.begin(), f.sources.end(),
                             [](const MetalinkSource& a, const MetalinkSource& b) { return a.priority < b.priority; });
            // Compares only with files already accepted; one skipped for lack of sources does not
            // clash.
            for (const MetalinkFile& u : usable)
                if (u.name == f.name) error_ = "two files are named " + f.name;
            usable.push_back(std::move(f));
        }
        if (error_.empty() && usable.empty()) error_ = "no file in the document can be fetched over HTTP or FTP";
        if (error_.empty()) doc_.files = std::move(usable);
        doc_.error = error_;
    }

private:
    // The rejected name goes into an error message, so it is cut to 80 bytes and its control bytes
    // become '?'.
    static std::string PrintableName(const std::string& name) {
        std::string out;
        for (unsigned char c : name.substr(0, 80)) out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
        return out;
    }

    // Held by reference, so the document must outlive the reader.
    MetalinkDocument& doc_;
    XML_Parser parser_;
    std::string error_;
    std::vector<Element> stack_;
    std::string text_;
    std::vector<MetalinkFile> files_;
    bool sawRoot_ = false;
    bool inFile_ = false;
    bool pieceTypeKnown_ = false;
    // Whether hashes in the open pieces element are kept; set at its start tag and read at each
    // hash's end.
    bool takingPieces_ = false;
    std::string hashType_;
    int urlPriority_ = 999999;
    std::string urlLocation_, urlType_;
};

}  // namespace

std::string CanonicalHashType(std::string_view type) {
    std::string t = Lower(Trimmed(type));
    // Removing the hyphens lets one comparison cover the spellings: " SHA-256 " and "sha256" both
    // become "sha256" here.
    t.erase(std::remove(t.begin(), t.end(), '-'), t.end());
    if (t == "sha256") return "sha-256";
    if (t == "sha1" || t == "sha") return "sha-1";
    if (t == "md5") return "md5";
    return {};
}

int HashStrength(std::string_view canonicalType) {
    return canonicalType == "sha-256" ? 3 : canonicalType == "sha-1" ? 2 : canonicalType == "md5" ? 1 : 0;
}

bool IsFetchableUrl(std::string_view url) {
    const std::string head = Lower(url.substr(0, 8));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0 || head.rfind("ftp://", 0) == 0;
}

size_t HashHexLength(std::string_view canonicalType) {
    if (canonicalType == "sha-256") return 64;
    if (canonicalType == "sha-1") return 40;
    if (canonicalType == "md5") return 32;
    return 0;
}

MetalinkDocument ParseMetalink(std::string_view xml) {
    MetalinkDocument doc;
    // Tested before a parser exists, so an oversized document costs no parsing.
    if (xml.size() > kMetalinkMaxBytes) {
        doc.error = "the document is larger than " + std::to_string(kMetalinkMaxBytes >> 20) + " MiB";
        return doc;
    }
    Reader reader(doc);
    reader.Parse(xml);
    // Finish runs only after a clean parse and may itself set an error, so ok() is asked again
    // before the files are returned.
    if (doc.ok()) reader.Finish();
    if (!doc.ok()) doc.files.clear();
    return doc;
}

// A plain text search in the first 4096 bytes, not a parse, so a match is only a hint;
// ParseMetalink decides.
bool LooksLikeMetalink(std::string_view text) {
    const std::string_view head = text.substr(0, 4096);
    size_t at = 0;
    while ((at = head.find("<metalink", at)) != std::string_view::npos) {
        const size_t after = at + 9;
        // The name must end here: "<metalinks>" does not count, and the search goes on behind it.
        // A name that ends exactly at the window's edge does not count either.
        if (after < head.size() && (head[after] == ' ' || head[after] == '>' || head[after] == '\n' || head[after] == '\t' || head[after] == '\r'))
            return true;
        at = after;
    }
    return false;
}

// The result points into file.hashes and is valid only while that vector is unchanged. Among
// equally strong hashes the first is kept.
const MetalinkHash* StrongestHash(const MetalinkFile& file) {
    const MetalinkHash* best = nullptr;
    for (const MetalinkHash& h : file.hashes)
        if (!best || HashStrength(h.type) > HashStrength(best->type)) best = &h;
    return best;
}

}  // namespace qb
