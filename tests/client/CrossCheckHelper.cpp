// Reads one JSON request per line on stdin and answers one JSON line on stdout, so a script
// can compare this client's signing and endpoints with another implementation's.
//
//   {"op":"prepare","region":..,"accessKey":..,"secretKey":..,"token":..|null,
//    "amzDate":..,"request":{members of ExecuteStatement}}
//     -> {"url":..,"body":..,"headers":[[name,value],..],"authorization":..}
//   {"op":"sign","url":..,"region":..,"accessKey":..,"secretKey":..,"token":..|null,
//    "amzDate":..,"body":..}   (the body as another client serialised it)
//     -> {"authorization":..}
//   {"op":"endpoint","region":..,"env":{name:value|null,..}}  -> {"url":..} or {"error":..}
//     (the environment variables are set, or unset for null, before the client resolves)

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "client/Endpoint.h"
#include "client/RequestEncoding.h"

using namespace tarnwick::client;
using nlohmann::json;

namespace {

// A token that is absent or JSON null both leave sessionToken unset. The client then sends no
// token header and does not sign one.
SigV4Credentials credentialsOf(const json& in) {
    SigV4Credentials credentials;
    credentials.accessKeyId = in.at("accessKey").get<std::string>();
    credentials.secretAccessKey = in.at("secretKey").get<std::string>();
    if (in.contains("token") && !in.at("token").is_null()) {
        credentials.sessionToken = in.at("token").get<std::string>();
    }
    return credentials;
}

// A member is set only when its key is present. Absent keys stay as empty optionals, so the
// encoder sees the same unset members that the other implementation was given.
ExecuteStatementRequest requestOf(const json& in) {
    ExecuteStatementRequest request;
    auto text = [&](const char* name, std::optional<std::string>& out) {
        if (in.contains(name)) {
            out = in.at(name).get<std::string>();
        }
    };
    auto flag = [&](const char* name, std::optional<bool>& out) {
        if (in.contains(name)) {
            out = in.at(name).get<bool>();
        }
    };
    text("resourceArn", request.resourceArn);
    text("secretArn", request.secretArn);
    text("database", request.database);
    text("sql", request.sql);
    flag("includeResultMetadata", request.includeResultMetadata);
    flag("continueAfterTimeout", request.continueAfterTimeout);
    return request;
}

// Every op needs "region". A missing key makes at() throw, and main turns that into an
// {"error":...} line.
json handle(const json& in) {
    const std::string op = in.at("op").get<std::string>();
    const std::string region = in.at("region").get<std::string>();
    if (op == "endpoint") {
        if (in.contains("env")) {
            // setenv and unsetenv change the whole process, so the values stay in place for every
            // later line on stdin until another endpoint request changes them.
            for (const auto& [name, value] : in.at("env").items()) {
                if (value.is_null()) {
                    ::unsetenv(name.c_str());
                } else {
                    ::setenv(name.c_str(), value.get<std::string>().c_str(), 1);
                }
            }
        }
        // Resolved the way the client does: an endpoint URL from the environment wins.
        const EndpointResolution resolved = resolveEndpoint(
            region, endpointOverrideFromEnvironment(), endpointVariantFromEnvironment());
        if (!resolved.endpoint) {
            return {{"error", resolved.error}};
        }
        return {{"url", resolved.endpoint->url}};
    }
    // For prepare and sign, an optional "url" is the explicit override. When it is absent, the
    // empty string lets resolveEndpoint pick the regional name.
    const std::string override = in.value("url", std::string());
    const EndpointResolution resolved = resolveEndpoint(region, override);
    if (!resolved.endpoint) {
        return {{"error", resolved.error}};
    }
    AttemptInfo attempt;
    // The date comes from the input, so both implementations sign the same instant and their
    // signatures can match byte for byte.
    attempt.amzDate = in.at("amzDate").get<std::string>();
    // A random id does not disturb the comparison, because the invocation id is not among the
    // signed headers.
    attempt.invocationId = randomInvocationId();
    const SigV4Credentials credentials = credentialsOf(in);
    if (op == "prepare") {
        const std::string body = encodeExecuteStatementBody(requestOf(in.at("request")));
        const PreparedRequest prepared =
            prepareExecuteStatement(*resolved.endpoint, region, credentials, body, attempt);
        return {{"url", prepared.url},
                {"body", body},
                {"headers", prepared.headers},
                {"authorization", prepared.authorization}};
    }
    if (op == "sign") {
        // The body is signed exactly as the other client serialised it. Only the signing is
        // compared here, not this client's JSON encoding.
        const std::string body = in.at("body").get<std::string>();
        return {{"authorization",
                 prepareExecuteStatement(*resolved.endpoint, region, credentials, body, attempt)
                     .authorization}};
    }
    return {{"error", "unknown op " + op}};
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        // Blank lines get no answer, so the script must not wait for a reply to one.
        if (line.empty()) {
            continue;
        }
        json out;
        // Parse errors, missing keys and wrong JSON types all become an {"error":...} line, so one
        // bad request does not end the session.
        try {
            out = handle(json::parse(line));
        } catch (const std::exception& error) {
            out = {{"error", error.what()}};
        }
        // The flush after each line lets a script that reads one reply per request go on without
        // waiting for the buffer to fill.
        std::cout << out.dump() << '\n' << std::flush;
    }
    return 0;
}
