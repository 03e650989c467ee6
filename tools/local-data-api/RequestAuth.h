#pragma once

// Checks the SigV4 Authorization header of an incoming request the way the service does.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::localapi {

struct AuthConfig {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::optional<std::string> sessionToken;  // when set, requests must carry exactly this token
    std::string service = "rds-data";
};

struct IncomingRequest {
    std::string method;
    std::string path;   // decoded path, e.g. "/Execute"
    std::string query;  // raw query string without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct AuthFailure {
    std::string code;  // x-amzn-ErrorType; always HTTP 403
    std::string message;
};

// Nothing when the request is signed with the configured credentials within 15 minutes of
// `nowUnixSeconds`; else the error the service answers with.
std::optional<AuthFailure> verifyRequest(const AuthConfig& config, const IncomingRequest& request,
                                         long long nowUnixSeconds);

}  // namespace tarnwick::localapi
