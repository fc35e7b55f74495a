// Metalink documents and the Metalink fields of an HTTP answer: what a download takes from them,
// and the documents and values that are refused or passed over.
#include <gtest/gtest.h>

#include "engine/internal/metalink_http.h"
#include "engine/metalink.h"

namespace qb {
namespace {

// The three digests have the full hex length of their types, 64, 40 and 32 digits. A document that
// carries one unchanged is therefore never refused as malformed. kSha256 is also what the base64
// digest in the last test must decode to.
const std::string kSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";  // of "test"
const std::string kSha1 = "a94a8fe5ccb19ba61c4c0873d391e987982fbbd3";
const std::string kMd5 = "098f6bcd4621d373cade4e832627b4f6";

// Puts the given markup unescaped inside a version 4 root with its namespace, so a case can pass
// elements, entities or character references exactly as the parser should meet them.
std::string Meta4(const std::string& files) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<metalink xmlns=\"urn:ietf:params:xml:ns:metalink\">\n" + files + "</metalink>\n";
}

TEST(MetalinkTest, AVersion4DocumentGivesItsFilesSourcesByPriorityHashesAndPieces) {
    // Size 10 in pieces of 4 makes 4 + 4 + 2 bytes, hence three piece hashes; another count would
    // be refused for not covering the size. The sha-256 starts with an upper-case 9F to show that
    // the case of hex digits does not matter.
    const auto doc = ParseMetalink(Meta4(
        "<file name=\"a.iso\">\n"
        "  <size>10</size>\n"
        "  <hash type=\"md5\">" + kMd5 + "</hash>\n"
        "  <hash type=\"sha-256\">" + std::string(kSha256).replace(0, 2, "9F") + "</hash>\n"
        "  <hash type=\"sha-512\">ab</hash>\n"  // a type not checked here is passed over
        "  <pieces length=\"4\" type=\"sha-1\"><hash>" + kSha1 + "</hash><hash>" + kSha1 + "</hash><hash>" + kSha1 + "</hash></pieces>\n"
        "  <url priority=\"2\" location=\"de\">http://two.example/a.iso</url>\n"
        "  <url priority=\"1\">  https://one.example/a.iso  </url>\n"
        "  <url>ftp://three.example/a.iso</url>\n"
        "  <url priority=\"1\">file:///etc/passwd</url>\n"
        "  <metaurl mediatype=\"torrent\">http://t.example/a.torrent</metaurl>\n"
        "  <unknown xmlns=\"urn:other\"><url>http://ignored.example/</url></unknown>\n"
        "</file>\n"
        "<file name=\"b.txt\"><url>http://one.example/b.txt</url></file>\n"));
    ASSERT_TRUE(doc.ok()) << doc.error;
    ASSERT_EQ(doc.files.size(), 2u);
    const MetalinkFile& a = doc.files[0];
    EXPECT_EQ(a.name, "a.iso");
    EXPECT_EQ(a.size, 10);
    // Five url elements are given and three are kept. The file: address is dropped despite its
    // priority of 1, the url inside the element of another namespace is not read, and the torrent
    // metaurl is no source either.
    ASSERT_EQ(a.sources.size(), 3u);
    // The lowest priority number comes first and the spaces around the address are gone. The ftp
    // source states no priority and so ranks last.
    EXPECT_EQ(a.sources[0].url, "https://one.example/a.iso");
    EXPECT_EQ(a.sources[1].url, "http://two.example/a.iso");
    EXPECT_EQ(a.sources[1].location, "de");
    EXPECT_EQ(a.sources[2].url, "ftp://three.example/a.iso");
    // The assertion comes first because StrongestHash gives a null pointer for a file without a
    // usable hash, and the next two lines dereference it.
    ASSERT_NE(StrongestHash(a), nullptr);
    EXPECT_EQ(StrongestHash(a)->type, "sha-256");
    // The document said 9F, the constant says 9f: hashes come back in lower case, so they can be
    // compared as plain strings.
    EXPECT_EQ(StrongestHash(a)->hex, kSha256);
    EXPECT_EQ(a.pieceType, "sha-1");
    EXPECT_EQ(a.pieceLength, 4);
    EXPECT_EQ(a.pieceHashes.size(), 3u);
    // A size of -1 stands for a file whose size the document does not state, which keeps it apart
    // from an empty file of size 0.
    EXPECT_EQ(doc.files[1].size, -1);
    EXPECT_EQ(StrongestHash(doc.files[1]), nullptr);
}

TEST(MetalinkTest, AVersion3DocumentRanksByPreferenceAndReadsItsVerification) {
    // Version 3 nests its hashes in verification and its addresses in resources, and ranks by
    // preference, where the higher number wins, the reverse of the version 4 priority.
    const auto doc = ParseMetalink(
        "<?xml version=\"1.0\"?>\n<metalink version=\"3.0\" xmlns=\"http://www.metalinker.org/\"><files>"
        "<file name=\"c.tar.gz\"><size>4</size><verification>"
        "<hash type=\"sha1\">" + kSha1 + "</hash>"
        "<pieces length=\"4\" type=\"sha256\"><hash piece=\"0\">" + kSha256 + "</hash></pieces>"
        "</verification><resources>"
        "<url type=\"http\" preference=\"10\">http://slow.example/c.tar.gz</url>"
        "<url type=\"bittorrent\" preference=\"100\">http://t.example/c.torrent</url>"
        "<url type=\"ftp\" preference=\"90\">ftp://fast.example/c.tar.gz</url>"
        "</resources></file></files></metalink>");
    ASSERT_TRUE(doc.ok()) << doc.error;
    ASSERT_EQ(doc.files.size(), 1u);
    const MetalinkFile& c = doc.files[0];
    // The bittorrent entry is left out although its preference of 100 is the highest. Of the other
    // two, 90 goes before 10.
    ASSERT_EQ(c.sources.size(), 2u);
    EXPECT_EQ(c.sources[0].url, "ftp://fast.example/c.tar.gz");
    EXPECT_EQ(c.sources[1].url, "http://slow.example/c.tar.gz");
    ASSERT_NE(StrongestHash(c), nullptr);
    // The document writes sha1 and sha256 without a hyphen; both are reported under the version 4
    // spelling, so later code has one name per type to compare.
    EXPECT_EQ(StrongestHash(c)->type, "sha-1");
    EXPECT_EQ(c.pieceType, "sha-256");
    ASSERT_EQ(c.pieceHashes.size(), 1u);
}

TEST(MetalinkTest, DocumentsThatCannotBeUsedAreRefusedWithTheReason) {
    // Shared by nearly all the cases as a good source, so that a refusal comes from the one thing
    // wrong in the case and not from a file without sources.
    const std::string url = "<url>http://h.example/x</url>";
    // Each case expects its own reason, not just a failure. Size 9 in pieces of 4 needs three
    // hashes and gets one. The oversized input is all spaces, which is no XML either, yet the size
    // has to be the reason given.
    struct Case {
        const char* what;
        std::string xml;
        const char* reason;  // a part of the error
    } cases[] = {
        {"not XML", "this is not xml", "not a readable XML document"},
        {"another root", "<?xml version=\"1.0\"?><html><file name=\"x\">" + url + "</file></html>", "not a Metalink document"},
        {"a root of another namespace", "<metalink xmlns=\"urn:other\"><file name=\"x\">" + url + "</file></metalink>", "not a Metalink document"},
        {"an entity that would expand", "<?xml version=\"1.0\"?><!DOCTYPE metalink [<!ENTITY a \"aaaa\">]>" + Meta4("<file name=\"&a;\">" + url + "</file>"),
         "document type declaration"},
        {"an external entity", "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"file:///etc/passwd\"><metalink/>", "document type declaration"},
        {"a name with a folder", Meta4("<file name=\"dir/x\">" + url + "</file>"), "not a bare file name"},
        {"a name that climbs", Meta4("<file name=\"..\">" + url + "</file>"), "not a bare file name"},
        {"a dot file", Meta4("<file name=\".bashrc\">" + url + "</file>"), "not a bare file name"},
        {"a name with a line break", Meta4("<file name=\"a&#10;b\">" + url + "</file>"), "not a bare file name"},
        {"an empty name", Meta4("<file>" + url + "</file>"), "not a bare file name"},
        {"two files of one name", Meta4("<file name=\"x\">" + url + "</file><file name=\"x\">" + url + "</file>"), "two files are named x"},
        {"a malformed hash", Meta4("<file name=\"x\"><hash type=\"sha-256\">12zz</hash>" + url + "</file>"), "hash of x is malformed"},
        {"a malformed piece hash", Meta4("<file name=\"x\"><pieces length=\"4\" type=\"md5\"><hash>00</hash></pieces>" + url + "</file>"),
         "piece hash of x is malformed"},
        {"pieces that do not cover the size",
         Meta4("<file name=\"x\"><size>9</size><pieces length=\"4\" type=\"md5\"><hash>" + kMd5 + "</hash></pieces>" + url + "</file>"),
         "do not cover its size"},
        {"a size that is no number", Meta4("<file name=\"x\"><size>-1</size>" + url + "</file>"), "size of x is not a number"},
        {"only sources of other schemes", Meta4("<file name=\"x\"><url>file:///etc/passwd</url><url>javascript:alert(1)</url></file>"),
         "no file in the document"},
        {"larger than the bound", std::string(kMetalinkMaxBytes + 1, ' '), "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = ParseMetalink(c.xml);
        EXPECT_FALSE(doc.ok());
        // A refusal is for the whole document: with two files named x, the first one, good by
        // itself, must not be left in the list.
        EXPECT_TRUE(doc.files.empty());
        EXPECT_NE(doc.error.find(c.reason), std::string::npos) << doc.error;
    }
}

TEST(MetalinkTest, TheStartOfADocumentSaysWhetherItIsMetalink) {
    // The root may follow an XML declaration or stand at the very start, and it counts even when
    // it holds no files.
    EXPECT_TRUE(LooksLikeMetalink(Meta4("")));
    EXPECT_TRUE(LooksLikeMetalink("<metalink version=\"3.0\">"));
    // The element name has to match as a whole, so a longer name with the same beginning is not
    // taken. The word in the text of a page does not count either.
    EXPECT_FALSE(LooksLikeMetalink("<metalinks>"));
    EXPECT_FALSE(LooksLikeMetalink("<html><body>metalink</body></html>"));
}

TEST(MetalinkHttpTest, LinkFieldsGiveDuplicatesByPriorityAndTheDescribingDocument) {
    // The second argument is the address the answer came from, against which relative links are
    // resolved. One field value may hold several links, and several values are read as one list.
    const auto links = ParseLinkFields(
        {"<http://m2.example/f.iso>; rel=duplicate; pri=2; geo=de, <ftp://m1.example/f.iso>; rel=\"duplicate\"; pri=1",
         "</meta/f.iso.meta4>; rel=describedby; type=\"application/metalink4+xml\"",
         "<http://m3.example/f.iso>; rel=duplicate",
         "<file:///etc/passwd>; rel=duplicate; pri=1", "<http://x.example/>; rel=next",
         "<http://y.example/a,b.iso>; rel=\"duplicate other\"; pri=\"5\""},
        "https://origin.example/dl/f.iso");
    // Six links are duplicates by rel or scheme at first sight or not at all; the file: address
    // and rel=next fall out, which leaves four.
    ASSERT_EQ(links.duplicates.size(), 4u);
    EXPECT_EQ(links.duplicates[0].url, "ftp://m1.example/f.iso");
    EXPECT_EQ(links.duplicates[1].url, "http://m2.example/f.iso");
    // The comma inside the angle brackets does not split the link, rel may list several words of
    // which one is duplicate, and a quoted pri counts like a bare one. Its 5 still ranks before
    // the link with no pri.
    EXPECT_EQ(links.duplicates[2].url, "http://y.example/a,b.iso");
    EXPECT_EQ(links.duplicates[3].url, "http://m3.example/f.iso");
    // The link began with a slash, so it replaces the whole path /dl/f.iso and keeps only scheme
    // and host.
    EXPECT_EQ(links.describedBy, "https://origin.example/meta/f.iso.meta4");
    // Bounded: a flood of links is read no further than the bound.
    std::string flood;
    // All 5000 links sit in one field value, so the bound has to count links and not fields.
    for (int i = 0; i < 5000; ++i) flood += "<http://m.example/" + std::to_string(i) + ">; rel=duplicate,";
    EXPECT_EQ(ParseLinkFields({flood}, "http://o.example/").duplicates.size(), kMaxAnswerLinks);
}

TEST(MetalinkHttpTest, DigestFieldsGiveTheStrongestHashThatDecodes) {
    // sha-256 of "test" in base64, and md5.
    const std::string sha256b64 = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
    // Decodes to 16 bytes where sha-256 needs 32, so the same text also serves below as a SHA-256
    // value of the wrong length.
    const std::string md5b64 = "CY9rzUYh03PK3k6DJie09g==";
    struct Case {
        const char* what;
        std::vector<std::string> digest, repr;
        const char* type;  // empty: none
    } cases[] = {
        {"Digest, strongest of two", {"MD5=" + md5b64 + ", SHA-256=" + sha256b64}, {}, "sha-256"},
        {"Repr-Digest", {}, {"sha-256=:" + sha256b64 + ":"}, "sha-256"},
        {"Repr-Digest before Digest", {"MD5=" + md5b64}, {"sha-256=:" + sha256b64 + ":"}, "sha-256"},
        {"a value of the wrong length", {"SHA-256=" + md5b64}, {}, ""},
        {"a value that is no base64", {"SHA-256=!!!!"}, {}, ""},
        {"an unknown type", {"UNIXsum=1234"}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto h = DigestOfAnswer(c.digest, c.repr);
        // An empty type means no digest may be returned. The case ends here, since the checks
        // below read the value.
        if (std::string(c.type).empty()) {
            EXPECT_FALSE(h.has_value());
            continue;
        }
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->type, c.type);
        if (h->type == "sha-256") {
            // The field carries base64 and the result is hex, the same form a Metalink document
            // gives, so either source can be checked in the same way.
            EXPECT_EQ(h->hex, kSha256);
        }
    }
}

}  // namespace
}  // namespace qb
