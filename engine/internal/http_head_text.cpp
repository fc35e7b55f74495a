/*
 * Turns the failure and flaw recorded in a response head into a message from the string table,
 * wrapping each flaw's own reason in one shared wording.
 */
#include "engine/internal/http_head_text.h"

#include "engine/internal/http_head.h"
#include "resources/string_table.h"

namespace qb {

namespace {
std::string InvalidBecause(const std::string& why) { return FormatString(LoadString(IDS_HEAD_INVALID), {why}); }
}  // namespace

std::string HeadFailureText(const HttpResponseHead& head) {
    using Flaw = HttpResponseHead::Flaw;
    if (head.failure() == HttpResponseHead::Failure::TooLarge) return LoadString(IDS_HEAD_TOO_LARGE);
    // A head that has not failed and one that failed for want of a status line both give the empty
    // text.
    if (head.failure() != HttpResponseHead::Failure::Invalid) return "";
    switch (head.flaw()) {
    case Flaw::Version: return InvalidBecause(FormatString(LoadString(IDS_HEAD_BAD_VERSION), {head.flawDetail()}));
    case Flaw::StrayByte: return InvalidBecause(LoadString(IDS_HEAD_STRAY_BYTE));
    case Flaw::NoColon: return InvalidBecause(LoadString(IDS_HEAD_NO_COLON));
    case Flaw::BadName: return InvalidBecause(LoadString(IDS_HEAD_BAD_NAME));
    case Flaw::FoldFirst: return InvalidBecause(LoadString(IDS_HEAD_FOLD_FIRST));
    case Flaw::TwoLocations: return InvalidBecause(LoadString(IDS_HEAD_TWO_LOCATIONS));
    case Flaw::ChunkedTwice: return InvalidBecause(LoadString(IDS_HEAD_CHUNKED_TWICE));
    case Flaw::None: break;
    }
    return InvalidBecause("");
}

// A length that does not read leaves the head unfailed, so failure() is not consulted here; call
// it when lengthKind() is Bad, which is when badLength() holds the value to quote.
std::string BadLengthText(const HttpResponseHead& head) {
    return InvalidBecause(FormatString(LoadString(IDS_HEAD_BAD_LENGTH), {head.badLength()}));
}

}  // namespace qb
