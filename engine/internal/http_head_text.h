#pragma once
#include "engine/internal/engine_only.h"
#include <string>

namespace qb {

class HttpResponseHead;

// What the Status column says of a head that failed as too large or as invalid, with what was
// wrong; empty for any other head.
std::string HeadFailureText(const HttpResponseHead& head);
// What it says of a head whose Content-Length does not read, where the body needs that length.
std::string BadLengthText(const HttpResponseHead& head);

}  // namespace qb
