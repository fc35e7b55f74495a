#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// A Metalink document (RFC 5854's .meta4, and the older version 3 .metalink) read into the files
// it describes: where each can be fetched, its size, and the hashes its bytes must match. Only
// what a download needs is kept; everything else in the document is passed over.

// A hash as lower-case hex, of type "sha-256", "sha-1" or "md5" (other types are dropped).
struct MetalinkHash {
    std::string type;
    std::string hex;
};

struct MetalinkSource {
    std::string url;     // http, https or ftp; other schemes are dropped
    int priority = 999999;  // 1 is the most preferred (version 3's preference 100)
    std::string location;   // a country code, when the document names one
};

struct MetalinkFile {
    std::string name;       // a bare file name: no folder, no "..", no leading dot
    int64_t size = -1;      // -1: not given
    std::vector<MetalinkHash> hashes;  // of the whole file
    // The hashes of its pieces of pieceLength bytes each (the last may be shorter), in order, all
    // of pieceType; empty when the document gives none of a known type.
    std::string pieceType;
    int64_t pieceLength = 0;
    std::vector<std::string> pieceHashes;
    std::vector<MetalinkSource> sources;  // most preferred first; the document's order among equals
};

struct MetalinkDocument {
    std::vector<MetalinkFile> files;
    // Why the document cannot be used (then `files` is empty): not XML, not Metalink, a DTD or
    // entity declaration, a file name that is a path, no file with a source, a bound passed.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Bounds on what is read: the document itself, the files, the sources of a file, and the
// pieces' hashes of a file.
inline constexpr size_t kMetalinkMaxBytes = 8u << 20;
inline constexpr size_t kMetalinkMaxFiles = 1000;
inline constexpr size_t kMetalinkMaxSources = 1000;
inline constexpr size_t kMetalinkMaxPieces = 200000;

MetalinkDocument ParseMetalink(std::string_view xml);

// Whether `text` starts like a Metalink document (an XML root element named metalink, of either
// version), for a downloaded file or a local one named without the usual suffix.
bool LooksLikeMetalink(std::string_view text);

// The strongest whole-file hash: sha-256, else sha-1, else md5; nullptr when there is none.
const MetalinkHash* StrongestHash(const MetalinkFile& file);

// The canonical name of a hash type as Metalink and HTTP headers write it ("SHA-256", "sha256",
// "SHA" and the like): "sha-256", "sha-1", "md5", or empty when it is none of those.
std::string CanonicalHashType(std::string_view type);
// How strong a canonical hash type is: 3 sha-256, 2 sha-1, 1 md5, 0 any other.
int HashStrength(std::string_view canonicalType);
// Whether a URL is one a download can use here: http, https or ftp (in any letter case).
bool IsFetchableUrl(std::string_view url);
// The hex digits a hash of that canonical type has (64, 40, 32; 0 for an unknown type).
size_t HashHexLength(std::string_view canonicalType);

}  // namespace qb
