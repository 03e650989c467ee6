/*
 * Test helpers for the client. loopbackConfig builds a client configuration aimed at a local fake
 * server, using the fixed test credentials. verifySignature checks a request the fake server
 * received: it parses the request's SigV4 Authorization header, then signs the same method,
 * target, headers and body again with client::signV4 and compares the results. It returns an empty
 * string on success and otherwise a short reason, so a test can print the result directly.
 */
#include "ClientTestSupport.h"

#include <sstream>

#include "client/SigV4.h"

namespace tarnwick::testing {

client::ClientConfig loopbackConfig(const std::string& url, bool withToken) {
    client::ClientConfig config;
    config.region = "us-east-1";
    config.credentials.accessKeyId = kAccessKey;
    config.credentials.secretAccessKey = kSecretKey;
    if (withToken) {
        config.credentials.sessionToken = kToken;
    }
    // Every request goes to the given local URL instead of a regional endpoint.
    config.endpointOverride = url;
    // Generous enough for a loaded machine running sanitizers: these only cost time when a
    // test provokes them, and those tests set their own.
    config.connectTimeout = std::chrono::milliseconds(5'000);
    config.readTimeout = std::chrono::milliseconds(1'500);
    // Retries back off between 1 and 5 ms, so tests that provoke retries still finish quickly.
    config.backoffBase = std::chrono::milliseconds(1);
    config.maxBackoff = std::chrono::milliseconds(5);
    config.resumingBudget = std::chrono::milliseconds(2'000);
    return config;
}

std::string verifySignature(const FakeRequest& request, const std::string& secretKey) {
    const std::string authorization = request.header("authorization");
    const std::string prefix = "AWS4-HMAC-SHA256 Credential=";
    if (authorization.rfind(prefix, 0) != 0) {
        return "no SigV4 Authorization header";
    }
    // Returns the text after `name` up to the next `end` character, or to the end of the header
    // when none follows, and an empty string when `name` is absent. Signature= comes last, so it
    // has no trailing comma and runs to the end.
    auto part = [&](const std::string& name, char end) {
        const std::size_t at = authorization.find(name);
        if (at == std::string::npos) {
            return std::string();
        }
        const std::size_t start = at + name.size();
        const std::size_t stop = authorization.find(end, start);
        return authorization.substr(start,
                                    stop == std::string::npos ? std::string::npos : stop - start);
    };
    const std::string credential = part("Credential=", ',');
    const std::string signedHeaders = part("SignedHeaders=", ',');
    const std::string signature = part("Signature=", ',');

    // The credential splits on '/' into key id, date, region, service and a fifth part. Indices 0,
    // 2 and 3 feed the recomputation, index 1 is checked against x-amz-date below, and the fifth
    // part is only counted.
    std::vector<std::string> scope;
    std::stringstream scopeStream(credential);
    for (std::string item; std::getline(scopeStream, item, '/');) {
        scope.push_back(item);
    }
    if (scope.size() != 5) {
        return "malformed credential scope " + credential;
    }
    client::SigV4Request toSign;
    toSign.method = request.method;
    toSign.path = request.target;
    toSign.headers = request.headers;
    toSign.payload = request.body;
    client::SigV4Options options;
    options.region = scope[2];
    options.service = scope[3];
    options.amzDate = request.header("x-amz-date");
    std::stringstream headerStream(signedHeaders);
    for (std::string name; std::getline(headerStream, name, ';');) {
        options.signedHeaders.push_back(name);
    }
    // Only the received key id and the expected secret are used, so a request signed with any
    // other secret fails the signature comparison.
    client::SigV4Credentials credentials{scope[0], secretKey, std::nullopt};
    const client::SigV4Result expected = client::signV4(toSign, credentials, options);
    // The signed-header lists are compared first, so a differing header set is reported as such
    // rather than as a bare signature mismatch.
    if (expected.signedHeaders != signedHeaders) {
        return "signed headers differ: " + signedHeaders + " vs " + expected.signedHeaders;
    }
    if (expected.signature != signature) {
        return "signature does not match the request as received";
    }
    // The scope date must equal the first eight characters of x-amz-date.
    if (scope[1] != options.amzDate.substr(0, 8)) {
        return "credential date differs from x-amz-date";
    }
    return {};
}

}  // namespace tarnwick::testing
