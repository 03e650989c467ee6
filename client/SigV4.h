#pragma once

// AWS Signature Version 4 (header signing). Pure functions: the time is an argument.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::client {

struct SigV4Credentials {
    std::string accessKeyId;
    std::string secretAccessKey;
    std::optional<std::string> sessionToken;  // an empty token counts as none
};

// The parts of an HTTP request that take part in the signature.
struct SigV4Request {
    std::string method;  // "POST"
    std::string path;    // as sent, e.g. "/Execute" (not yet URI-encoded)
    std::string query;   // raw query string without "?", may be empty
    // Headers as they will be sent (any case, possibly repeated); "host" must be among them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view payload;
};

struct SigV4Options {
    std::string region;
    std::string service = "rds-data";
    std::string amzDate;            // "YYYYMMDDTHHMMSSZ"
    bool normalizePath = true;      // remove "." and ".." segments and repeated slashes
    bool omitSessionToken = false;  // sign without x-amz-security-token (some services want it)
    // Lower-case names of the headers to sign, in any order; empty: sign every header given.
    // The verifier passes the list from the incoming Authorization header here.
    std::vector<std::string> signedHeaders;
};

struct SigV4Result {
    std::string canonicalRequest;
    std::string stringToSign;
    std::string signature;      // lower-case hex
    std::string signedHeaders;  // "content-type;host;x-amz-date"
    std::string authorization;  // full Authorization header value
};

std::string sha256Hex(std::string_view data);

// Computes the signature of `request` as it stands. The caller adds X-Amz-Date (and
// X-Amz-Security-Token when signing with a token) to the headers before calling.
SigV4Result signV4(const SigV4Request& request, const SigV4Credentials& credentials,
                   const SigV4Options& options);

// "YYYYMMDDTHHMMSSZ" of a UTC time in seconds since the Unix epoch.
std::string amzDate(long long unixSeconds);

}  // namespace tarnwick::client
