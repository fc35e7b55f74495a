#pragma once
#include "engine/internal/engine_only.h"
#include <optional>
#include <string>

namespace qb {

// The file name a Content-Disposition header value offers (RFC 6266): filename* (RFC 5987,
// UTF-8 or ISO-8859-1, percent-encoded) before filename (a token or a quoted string). What the
// server sends is never a path here: only its last component is kept, made a name a file can
// have. nullopt when the value offers no usable name.
std::optional<std::string> FileNameFromContentDisposition(const std::string& value);

// A server's file name made safe to create in a folder: the part after the last '/' or '\',
// without control characters or leading dots, at most 255 bytes. Empty when nothing is left.
std::string SanitizeServerFileName(const std::string& name);

// True when a URL names no file of its own: it ends in a separator, carries a query, or its last
// path component is a script or page (download.php, index.html, a name without a suffix).
bool UrlNameIsGeneric(const std::string& url);

}  // namespace qb
