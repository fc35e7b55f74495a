#pragma once
#include "engine/internal/engine_only.h"
#include <string>

namespace qb {

// A URI reference (a Location value) resolved against the URI it was found at, by RFC 3986
// section 5.2: a reference with a scheme stands as it is, "//host/x" keeps the base's scheme,
// "/x" its authority, "?q" and "#f" its path, and anything else is merged beside the base's last
// segment; dot segments ("." and "..") are removed from the result's path in every case.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

// RFC 3986's remove_dot_segments (section 5.2.4) on a path.
std::string RemoveDotSegments(const std::string& path);

}  // namespace qb
