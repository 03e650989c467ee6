/*
 * Verifies the AWS Signature Version 4 Authorization header of an incoming request against one
 * configured key pair, returning the error code and message to send back or nothing on success.
 * verifyRequest runs three stages in order: authorizationParts splits the header into Credential,
 * SignedHeaders and Signature; checkCredential checks the key id, session token, date header,
 * scope and clock skew and yields the region and date to sign with; checkSignature re-signs the
 * request with client::signV4 and compares. Each stage stops at its first failure, so a request
 * gets only the first error found.
 */
#include "RequestAuth.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <variant>

#include "client/SigV4.h"

namespace tarnwick::localapi {

namespace {

// Fifteen minutes either side of `now`, inclusive: with now = 1000000, a signing time of 999100
// passes and 999099 fails.
constexpr long long kAllowedSkewSeconds = 15 * 60;
const char* const kAlgorithm = "AWS4-HMAC-SHA256";
const char* const kInvalidToken = "The security token included in the request is invalid.";

// Lowercases byte by byte through unsigned char, so bytes above 127 reach std::tolower without a
// negative value.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips only spaces and tabs; a text made only of them becomes empty.
std::string trim(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// Keeps empty pieces and always returns at least one: "a,,b" gives "a", "", "b", and "" gives one
// empty piece.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t pos; (pos = text.find(separator, start)) != std::string::npos;
         start = pos + 1) {
        parts.push_back(text.substr(start, pos - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Header names match case-insensitively, but `name` must already be lowercase; the first matching
// header wins and any later duplicates are ignored.
const std::string* header(const IncomingRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.headers) {
        if (lower(key) == name) {
            return &value;
        }
    }
    return nullptr;
}

// "YYYYMMDDTHHMMSSZ" -> seconds since the Unix epoch.
std::optional<long long> parseAmzDate(const std::string& text) {
    // The length check comes first, so the fixed indexes below stay in range; position 8 is
    // skipped by the digit loop because it holds the 'T'.
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 15; ++i) {
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(text[i]))) {
            return std::nullopt;
        }
    }
    std::tm tm{};
    tm.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    tm.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    tm.tm_mday = std::stoi(text.substr(6, 2));
    tm.tm_hour = std::stoi(text.substr(9, 2));
    tm.tm_min = std::stoi(text.substr(11, 2));
    tm.tm_sec = std::stoi(text.substr(13, 2));
    // Only coarse ranges are checked; timegm normalizes what passes, so a day like 31 in a shorter
    // month rolls into the next month.
    if (tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 ||
        tm.tm_sec > 60) {
        return std::nullopt;
    }
    return static_cast<long long>(timegm(&tm));
}

// Every byte is visited whatever the first difference, so the time taken depends on the length
// rather than on where the texts differ.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

AuthFailure invalidSignature(std::string message) {
    return {"InvalidSignatureException", std::move(message)};
}

AuthFailure incomplete(std::string message) {
    return {"IncompleteSignatureException", std::move(message)};
}

using AuthorizationParts = std::map<std::string, std::string>;

// The "name=value" parts of "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=...",
// with all three present.
std::variant<AuthorizationParts, AuthFailure> authorizationParts(const std::string& header) {
    // The algorithm name must be the exact, case-sensitive first word; a header with no space is
    // compared whole.
    const std::string value = trim(header);
    const auto space = value.find(' ');
    if (value.substr(0, space) != kAlgorithm) {
        return incomplete("Unsupported authorization type; expected " + std::string(kAlgorithm) +
                          ".");
    }
    AuthorizationParts parts;
    if (space != std::string::npos) {
        for (const auto& part : split(value.substr(space + 1), ',')) {
            const auto equals = part.find('=');
            if (equals != std::string::npos) {
                // Pieces without '=' are dropped, and a name given twice keeps its last value.
                parts[trim(part.substr(0, equals))] = trim(part.substr(equals + 1));
            }
        }
    }
    std::string missing;
    for (const char* name : {"Credential", "SignedHeaders", "Signature"}) {
        // operator[] also inserts an empty entry for an absent name, so absent and empty
        // parameters are reported alike, each adding its own sentence.
        if (parts[name].empty()) {
            missing += std::string("Authorization header requires '") + name + "' parameter. ";
        }
    }
    if (!missing.empty()) {
        return incomplete(missing + "Authorization=" + kAlgorithm);
    }
    return parts;
}

// What the credential scope and the date header fix for the signature.
struct SigningScope {
    std::string region;
    std::string amzDate;
};

// Checks the credential (key, scope, session token) and the request's date against `now`.
std::variant<SigningScope, AuthFailure> checkCredential(const AuthConfig& config,
                                                        const IncomingRequest& request,
                                                        const std::string& credential,
                                                        long long nowUnixSeconds) {
    // Five pieces are required: key id, date, region, service and terminator; the region is not
    // compared with anything and only flows into the signature.
    const auto scope = split(credential, '/');
    if (scope.size() != 5) {
        return incomplete(
            "Credential must have exactly 5 slash-delimited elements, e.g. "
            "keyid/date/region/service/aws4_request");
    }
    const std::string& keyId = scope[0];
    const std::string& scopeDate = scope[1];
    if (!sameText(keyId, config.accessKeyId)) {
        return AuthFailure{"UnrecognizedClientException", kInvalidToken};
    }

    const std::string* token = header(request, "x-amz-security-token");
    // With a configured token the request must carry the same one; without one, any token header
    // is refused.
    if (config.sessionToken ? (!token || !sameText(*token, *config.sessionToken))
                            : token != nullptr) {
        return AuthFailure{"UnrecognizedClientException", kInvalidToken};
    }

    // Only x-amz-date is read, though the message names Date as an alternative.
    const std::string* dateHeader = header(request, "x-amz-date");
    if (!dateHeader) {
        return incomplete(
            "Authorization header requires existence of either a 'X-Amz-Date' or a 'Date' "
            "header.");
    }
    const std::string amzDate = trim(*dateHeader);
    const auto signedAt = parseAmzDate(amzDate);
    if (!signedAt) {
        return incomplete("Date must be in ISO-8601 'basic format'. Got '" + amzDate + "'.");
    }
    // The scope date must equal the first eight characters of the date header, e.g. "20240102" for
    // "20240102T030405Z".
    if (scopeDate != amzDate.substr(0, 8)) {
        return invalidSignature(
            "Date in Credential scope does not match YYYYMMDD from ISO-8601 version of date "
            "from HTTP: '" +
            scopeDate + "' != '" + amzDate.substr(0, 8) + "', from '" + amzDate + "'.");
    }
    if (scope[3] != config.service) {
        return invalidSignature("Credential should be scoped to correct service: '" +
                                config.service + "'. ");
    }
    if (scope[4] != "aws4_request") {
        return invalidSignature(
            "Credential should be scoped with a valid terminator: 'aws4_request', not '" +
            scope[4] + "'. ");
    }
    // The expiry test runs before the future test, so a date far in the past never reaches the
    // second message.
    if (*signedAt < nowUnixSeconds - kAllowedSkewSeconds) {
        return invalidSignature("Signature expired: " + amzDate + " is now earlier than " +
                                client::amzDate(nowUnixSeconds - kAllowedSkewSeconds) + " (" +
                                client::amzDate(nowUnixSeconds) + " - 15 min.)");
    }
    if (*signedAt > nowUnixSeconds + kAllowedSkewSeconds) {
        return invalidSignature("Signature not yet current: " + amzDate + " is still later than " +
                                client::amzDate(nowUnixSeconds + kAllowedSkewSeconds) + " (" +
                                client::amzDate(nowUnixSeconds) + " + 15 min.)");
    }
    return SigningScope{scope[2], amzDate};
}

// Signs the request again over the headers the client listed and compares the signatures.
std::optional<AuthFailure> checkSignature(const AuthConfig& config, const IncomingRequest& request,
                                          const std::string& signedHeaders,
                                          const std::string& signature, const SigningScope& scope) {
    // Exactly the headers the client listed take part; host and x-amz-date must be among them.
    std::vector<std::string> signedNames = split(lower(signedHeaders), ';');
    // Names were lowercased above, so "Host;X-Amz-Date" satisfies this check.
    for (const char* required : {"host", "x-amz-date"}) {
        if (std::find(signedNames.begin(), signedNames.end(), required) == signedNames.end()) {
            return invalidSignature(std::string("'") + required +
                                    "' must be a 'SignedHeader' in the AWS Authorization.");
        }
    }
    client::SigV4Request toSign;
    toSign.method = request.method;
    toSign.path = request.path;
    toSign.query = request.query;
    toSign.payload = request.body;
    for (const auto& [key, headerValue] : request.headers) {
        // Every request header whose lowercased name is listed is signed, under its original
        // spelling; repeated headers are all passed on.
        if (std::find(signedNames.begin(), signedNames.end(), lower(key)) != signedNames.end()) {
            toSign.headers.emplace_back(key, headerValue);
        }
    }
    client::SigV4Options options;
    options.region = scope.region;
    options.service = config.service;
    options.amzDate = scope.amzDate;
    options.signedHeaders = signedNames;
    // The token is checked with the credential; it takes part in the signature only when the
    // client listed it.
    const client::SigV4Credentials credentials{config.accessKeyId, config.secretAccessKey,
                                               std::nullopt};
    const auto expected = client::signV4(toSign, credentials, options);
    // The client's signature is lowercased before comparing, so uppercase hex digits still match.
    if (!sameText(expected.signature, lower(signature))) {
        return invalidSignature(
            "The request signature we calculated does not match the signature you provided. "
            "Check your AWS Secret Access Key and signing method. Consult the service "
            "documentation for details.");
    }
    return std::nullopt;
}

}  // namespace

// Any failure from a stage is returned unchanged; otherwise the result of the signature check is
// the final answer.
std::optional<AuthFailure> verifyRequest(const AuthConfig& config, const IncomingRequest& request,
                                         long long nowUnixSeconds) {
    const std::string* authorization = header(request, "authorization");
    if (!authorization) {
        return AuthFailure{"MissingAuthenticationTokenException", "Missing Authentication Token"};
    }
    auto parsed = authorizationParts(*authorization);
    if (const auto* failure = std::get_if<AuthFailure>(&parsed)) {
        return *failure;
    }
    AuthorizationParts& parts = std::get<AuthorizationParts>(parsed);
    // The map is non-const, and authorizationParts has already guaranteed that all three entries
    // exist and are non-empty.
    const auto checked = checkCredential(config, request, parts["Credential"], nowUnixSeconds);
    if (const auto* failure = std::get_if<AuthFailure>(&checked)) {
        return *failure;
    }
    return checkSignature(config, request, parts["SignedHeaders"], parts["Signature"],
                          std::get<SigningScope>(checked));
}

}  // namespace tarnwick::localapi
