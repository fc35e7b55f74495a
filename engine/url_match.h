#pragma once
#include <string>

namespace qb {

// When two job URLs name the same download. A scheme and a host name are case-blind (RFC 3986
// 3.1, 3.2.2); the user, the port, the path and the query are compared byte for byte, as the
// server and a Linux file system tell "case.txt" and "CASE.txt" apart.
//
// The URL with its scheme and host in lower case and the rest as written: equal for the same
// job. A text that does not begin with "scheme://" is returned as it is.
std::string JobUrlKey(const std::string& url);
bool SameJobUrl(const std::string& a, const std::string& b);

// The name the profile store keeps a section under: a job's URL as JobUrlKey gives it, a
// reserved section (MAIN, Tip, ...) in its one spelling whatever the case asked for, and any
// other name as it is.
std::string StoreSectionName(const std::string& section);

}  // namespace qb
