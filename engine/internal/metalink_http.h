#pragma once
#include "engine/internal/engine_only.h"
#include <optional>
#include <string>
#include <vector>

#include "engine/metalink.h"

namespace qb {

// What an HTTP answer says of other places to get the same file (Link: <URL>; rel=duplicate) and
// of a Metalink document describing it (rel=describedby with its type), as RFC 6249 writes them.
struct DuplicateLink {
    std::string url;        // resolved against the answer's URL; http, https or ftp only
    int priority = 999999;  // pri=, 1 the most preferred
};
struct AnswerLinks {
    std::vector<DuplicateLink> duplicates;  // most preferred first
    std::string describedBy;                // a Metalink 4 document's URL; empty when none
};

// At most this many links are taken from one answer.
inline constexpr size_t kMaxAnswerLinks = 100;

// `values`: every Link field value of the answer; `base`: the URL it answered.
AnswerLinks ParseLinkFields(const std::vector<std::string>& values, const std::string& base);

// The strongest whole-file hash an answer names, as hex: Repr-Digest (RFC 9530,
// "sha-256=:BASE64:") before Digest (RFC 3230, "SHA-256=BASE64"), sha-256 before sha-1 before md5.
// A value that does not decode to its type's length is passed over.
std::optional<MetalinkHash> DigestOfAnswer(const std::vector<std::string>& digest, const std::vector<std::string>& reprDigest);

// The request fields that ask for those hashes.
inline constexpr const char* kWantDigest = "Want-Digest: SHA-256;q=1, SHA;q=0.5, MD5;q=0.1";
inline constexpr const char* kWantReprDigest = "Want-Repr-Digest: sha-256=10, sha=3, md5=1";

}  // namespace qb
