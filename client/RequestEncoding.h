#pragma once

// The ExecuteStatement request on the wire: its JSON body and its signed headers.

#include <string>
#include <utility>
#include <vector>

#include "client/DataApiTypes.h"
#include "client/Endpoint.h"
#include "client/SigV4.h"

namespace tarnwick::client {

// Compact JSON with exactly the members that are set (text as UTF-8, control characters,
// quotes and backslashes escaped).
std::string encodeExecuteStatementBody(const ExecuteStatementRequest& request);

// Appends `text` as a JSON string literal (with the quotes).
void appendJsonString(std::string& out, std::string_view text);

struct PreparedRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;  // as sent, Host first
    std::string authorization;                                 // also among the headers
};

struct AttemptInfo {
    std::string amzDate;       // "YYYYMMDDTHHMMSSZ"
    std::string invocationId;  // one per call, the same on every attempt
    int attempt = 1;
    int maxAttempts = 3;
};

// The headers of one attempt, signed over content-type, host, x-amz-date and, with a session
// token, x-amz-security-token.
PreparedRequest prepareExecuteStatement(const Endpoint& endpoint, const std::string& region,
                                        const SigV4Credentials& credentials, std::string_view body,
                                        const AttemptInfo& attempt);

// A random (version 4) UUID in lower case, as the SDKs send in amz-sdk-invocation-id.
std::string randomInvocationId();

}  // namespace tarnwick::client
