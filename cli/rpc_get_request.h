#pragma once
// A JSON-RPC call carried in the query of GET /jsonrpc, as front ends that cannot POST send it:
// method, id and params (the JSON array of the parameters in base64), and jsoncallback to have the
// answer wrapped as a script call.
#include <optional>
#include <string>

namespace qb::cli {

struct GetRequest {
    std::optional<std::string> method;
    std::optional<std::string> id;
    std::optional<std::string> params;  // the JSON text the base64 held
    bool badParams = false;             // params was not base64
    std::string callback;               // the script function to wrap the answer in; empty: plain JSON
    bool badCallback = false;           // jsoncallback was given but is no plain script name
};

GetRequest ParseGetRequest(const std::string& query);

// Standard base64 (the URL-safe alphabet is taken too); false on a character of neither.
bool Base64Decode(const std::string& in, std::string& out);

}  // namespace qb::cli
