#pragma once

// Hand-made ExecuteStatement calls to the local endpoint: signed with the client's SigV4 signer,
// with knobs to get each part of the signature wrong on purpose.

#include <httplib.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "LocalDataApi.h"
#include "client/SigV4.h"

namespace tarnwick::testing {

struct Reply {
    int status = 0;  // 0: no HTTP reply
    std::string errorType;
    std::string raw;
    nlohmann::json body;  // discarded when the body is not JSON
};

struct Signing {
    std::optional<std::string> accessKeyId;      // default: the endpoint's
    std::optional<std::string> secretAccessKey;  // default: the endpoint's
    std::optional<std::string> sessionToken;     // default: the endpoint's (if any)
    std::string region = "us-east-1";
    std::string service = "rds-data";
    long long offsetSeconds = 0;             // signing time relative to now
    std::vector<std::string> signedHeaders;  // empty: every header below
    bool signContentType = false;
    bool authorization = true;  // false: send no Authorization header
    std::string tamperedBody;   // non-empty: send this instead of the signed body
    std::string path = "/Execute";
};

inline Reply send(const LocalDataApi& api, const std::string& body, const Signing& signing = {}) {
    const std::string host = "127.0.0.1:" + std::to_string(api.port);
    const std::string date =
        client::amzDate(static_cast<long long>(std::time(nullptr)) + signing.offsetSeconds);
    std::vector<std::pair<std::string, std::string>> headers = {{"Host", host},
                                                                {"X-Amz-Date", date}};
    if (signing.signContentType) {
        headers.emplace_back("Content-Type", "application/json");
    }
    const auto token = signing.sessionToken ? signing.sessionToken : api.sessionToken;
    if (token) {
        headers.emplace_back("X-Amz-Security-Token", *token);
    }
    client::SigV4Request request{"POST", signing.path, "", headers, body};
    client::SigV4Options options;
    options.region = signing.region;
    options.service = signing.service;
    options.amzDate = date;
    options.signedHeaders = signing.signedHeaders;
    const client::SigV4Credentials credentials{
        signing.accessKeyId.value_or(api.accessKeyId),
        signing.secretAccessKey.value_or(api.secretAccessKey), token};
    const auto signature = client::signV4(request, credentials, options);

    httplib::Headers sent;
    for (const auto& [name, value] : headers) {
        if (name != "Host") {
            sent.emplace(name, value);
        }
    }
    sent.emplace("Host", host);
    if (signing.authorization) {
        sent.emplace("Authorization", signature.authorization);
    }
    httplib::Client http("127.0.0.1", api.port);
    http.set_read_timeout(60, 0);
    const std::string& payload = signing.tamperedBody.empty() ? body : signing.tamperedBody;
    auto result = http.Post(signing.path.c_str(), sent, payload,
                            signing.signContentType ? "" : "application/json");
    Reply reply;
    if (!result) {
        reply.raw = httplib::to_string(result.error());
        return reply;
    }
    reply.status = result->status;
    reply.errorType = result->get_header_value("x-amzn-ErrorType");
    reply.raw = result->body;
    reply.body = nlohmann::json::parse(result->body, nullptr, false);
    return reply;
}

// The request body the app sends, for `sql` against this endpoint.
inline nlohmann::json statement(const LocalDataApi& api, const std::string& sql,
                                bool includeResultMetadata = false) {
    return {{"resourceArn", api.clusterArn},
            {"secretArn", api.secretArn},
            {"database", api.database},
            {"sql", sql},
            {"includeResultMetadata", includeResultMetadata},
            {"continueAfterTimeout", false}};
}

inline Reply execute(const LocalDataApi& api, const std::string& sql,
                     bool includeResultMetadata = false) {
    return send(api, statement(api, sql, includeResultMetadata).dump());
}

}  // namespace tarnwick::testing
