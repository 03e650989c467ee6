// The signer against the public AWS SigV4 test suite and a fixed rds-data vector.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "client/SigV4.h"

namespace fs = std::filesystem;
using namespace tarnwick::client;

namespace {

// TARNWICK_TESTDATA_DIR comes from the build as a preprocessor definition.
const fs::path kSuiteDir = fs::path(TARNWICK_TESTDATA_DIR) / "aws-sigv4-test-suite";

// The file is read in binary so line endings reach the comparisons unchanged. A file that cannot
// be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Only trailing CR and LF are removed, so spaces that belong to a signed value survive.
std::string trimEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

struct ParsedRequest {
    std::string method;
    std::string path;
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Reads request.txt: request line, headers (folded lines start with white space), blank line, body.
ParsedRequest parseRequest(const std::string& text) {
    ParsedRequest out;
    std::size_t pos = text.find('\n');
    std::string line = text.substr(0, pos);
    std::size_t firstSpace = line.find(' ');
    std::size_t lastSpace = line.rfind(' ');
    out.method = line.substr(0, firstSpace);
    std::string uri = line.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    std::size_t question = uri.find('?');
    out.path = uri.substr(0, question);
    if (question != std::string::npos) {
        out.query = uri.substr(question + 1);
    }
    // Without a newline there are no headers and no body.
    std::size_t start = pos == std::string::npos ? text.size() : pos + 1;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string headerLine = text.substr(start, end - start);
        start = end + 1;
        if (headerLine.empty()) {
            // The body is everything after the first blank line, newlines included.
            out.body = start < text.size() ? text.substr(start) : std::string();
            break;
        }
        if (headerLine[0] == ' ' || headerLine[0] == '\t') {
            // A folded line is joined to the previous header's value with a newline, so the
            // signer's whitespace handling is what the suite checks.
            out.headers.back().second += "\n" + headerLine;
            continue;
        }
        std::size_t colon = headerLine.find(':');
        // The value keeps the space after the colon; trimming it is left to the signer.
        out.headers.emplace_back(headerLine.substr(0, colon), headerLine.substr(colon + 1));
    }
    return out;
}

std::string authorizationLine(const std::string& signedRequest) {
    std::istringstream in(signedRequest);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Authorization:", 0) == 0) {
            return trimEnd(line.substr(std::string("Authorization:").size()));
        }
    }
    return {};
}

// Only folders that contain header-signature.txt count as cases. Sorting gives a stable order in
// the traces.
std::vector<std::string> suiteCases() {
    std::vector<std::string> names;
    if (!fs::is_directory(kSuiteDir)) {
        return names;
    }
    for (const auto& entry : fs::directory_iterator(kSuiteDir)) {
        if (entry.is_directory() && fs::exists(entry.path() / "header-signature.txt")) {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A missing suite skips the test rather than failing. Fewer than 30 cases is treated as a partial
// copy.
TEST(SigV4Suite, EveryHeaderCase) {
    if (!fs::is_directory(kSuiteDir)) {
        GTEST_SKIP() << "AWS SigV4 test suite not found at " << kSuiteDir
                     << " (it is kept beside the repository under testdata/)";
    }
    const std::vector<std::string> cases = suiteCases();
    ASSERT_GE(cases.size(), 30u) << "the suite folder looks incomplete";
    for (const std::string& name : cases) {
        SCOPED_TRACE(name);
        const fs::path dir = kSuiteDir / name;
        const auto context = nlohmann::json::parse(readFile(dir / "context.json"));
        ParsedRequest parsed = parseRequest(readFile(dir / "request.txt"));

        SigV4Credentials credentials;
        credentials.accessKeyId = context["credentials"]["access_key_id"];
        credentials.secretAccessKey = context["credentials"]["secret_access_key"];
        if (context["credentials"].contains("token")) {
            credentials.sessionToken = context["credentials"]["token"].get<std::string>();
        }
        // omit_session_token keeps the token out of the headers here and is also passed to the
        // signer as an option.
        const bool omitToken = context.value("omit_session_token", false);

        // "2015-08-30T12:36:00Z" -> "20150830T123600Z"
        std::string timestamp = context["timestamp"];
        std::string date;
        for (char c : timestamp) {
            if (c != '-' && c != ':') {
                date.push_back(c);
            }
        }

        SigV4Request request;
        request.method = parsed.method;
        request.path = parsed.path;
        request.query = parsed.query;
        request.headers = parsed.headers;
        request.payload = parsed.body;
        // The date header is appended because the signer signs headers taken from the request; the
        // options carry the same date for the credential scope.
        request.headers.emplace_back("X-Amz-Date", date);
        if (credentials.sessionToken && !omitToken) {
            request.headers.emplace_back("X-Amz-Security-Token", *credentials.sessionToken);
        }
        // When sign_body is set, the body hash is also sent as a header, so it is signed as a
        // header too.
        if (context.value("sign_body", false)) {
            request.headers.emplace_back("X-Amz-Content-Sha256", sha256Hex(parsed.body));
        }

        SigV4Options options;
        options.region = context["region"];
        options.service = context["service"];
        options.amzDate = date;
        // Path normalisation defaults to on unless the case disables it.
        options.normalizePath = context.value("normalize", true);
        options.omitSessionToken = omitToken;

        const SigV4Result result = signV4(request, credentials, options);
        // Comparing each stage shows where a mismatch starts, not just that the final signature
        // differs.
        EXPECT_EQ(result.canonicalRequest, trimEnd(readFile(dir / "header-canonical-request.txt")));
        EXPECT_EQ(result.stringToSign, trimEnd(readFile(dir / "header-string-to-sign.txt")));
        EXPECT_EQ(result.signature, trimEnd(readFile(dir / "header-signature.txt")));
        EXPECT_EQ(result.authorization,
                  authorizationLine(readFile(dir / "header-signed-request.txt")));
    }
}

namespace {

// This is the same body the request encoder produces for the equivalent request, so both vectors
// share one hash.
const char* const kRdsBody =
    R"({"resourceArn":"arn:aws:rds:us-east-1:123456789012:cluster:c1",)"
    R"("secretArn":"arn:aws:secretsmanager:us-east-1:123456789012:secret:s1","sql":"SELECT 1"})";

SigV4Credentials exampleCredentials(std::optional<std::string> token) {
    return {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", std::move(token)};
}

// Later tests index the headers: 0 is Content-Type, 1 is Host, 2 is X-Amz-Date, and 3 is the token
// when present.
SigV4Request rdsRequest(bool withToken) {
    SigV4Request request;
    request.method = "POST";
    request.path = "/Execute";
    request.headers = {{"Content-Type", "application/json"},
                       {"Host", "rds-data.us-east-1.amazonaws.com"},
                       {"X-Amz-Date", "20240102T030405Z"}};
    if (withToken) {
        request.headers.emplace_back("X-Amz-Security-Token", "SESSIONTOKEN");
    }
    request.payload = kRdsBody;
    return request;
}

// No service is set, yet the signed scope shows rds-data, so that is the options' default service.
SigV4Options rdsOptions() {
    SigV4Options options;
    options.region = "us-east-1";
    options.amzDate = "20240102T030405Z";
    return options;
}

}  // namespace

// Computed independently with botocore.
TEST(SigV4, RdsDataVector) {
    EXPECT_EQ(sha256Hex(kRdsBody),
              "e99c10cabe3a3c82ab79ae272114a5c653aa814955a3d5384293bba3d93d9632");
    const SigV4Result result =
        signV4(rdsRequest(true), exampleCredentials("SESSIONTOKEN"), rdsOptions());
    EXPECT_EQ(result.signedHeaders, "content-type;host;x-amz-date;x-amz-security-token");
    EXPECT_EQ(result.signature, "08a83453a887265ceb8a2a915544f208a8ccb19f18ed3c5c0a24d46f0af04309");
    EXPECT_EQ(result.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240102/us-east-1/rds-data/aws4_request, "
              "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token, "
              "Signature=08a83453a887265ceb8a2a915544f208a8ccb19f18ed3c5c0a24d46f0af04309");
}

// A verifier passes the header list it read from the incoming Authorization header: headers
// outside that list (added by proxies, or the User-Agent) must not change the signature.
TEST(SigV4, SignedHeaderListSelectsHeaders) {
    // With the list given in mixed order and case, the output is lowercased and sorted, and the
    // signature equals the vector despite the extra headers.
    SigV4Request request = rdsRequest(true);
    request.headers.emplace_back("User-Agent", "Tarnwick/0.1.0");
    request.headers.emplace_back("Accept-Encoding", "gzip");
    SigV4Options options = rdsOptions();
    options.signedHeaders = {"x-amz-security-token", "Host", "content-type", "x-amz-date"};
    const SigV4Result result = signV4(request, exampleCredentials("SESSIONTOKEN"), options);
    EXPECT_EQ(result.signedHeaders, "content-type;host;x-amz-date;x-amz-security-token");
    EXPECT_EQ(result.signature, "08a83453a887265ceb8a2a915544f208a8ccb19f18ed3c5c0a24d46f0af04309");

    // A listed header the request lacks stays in the list (signed empty), so a request that lost
    // a signed header on the way never verifies against the shorter list.
    options.signedHeaders.push_back("x-custom");
    const SigV4Result withMissing = signV4(request, exampleCredentials("SESSIONTOKEN"), options);
    EXPECT_EQ(withMissing.signedHeaders,
              "content-type;host;x-amz-date;x-amz-security-token;x-custom");
    EXPECT_NE(withMissing.signature, result.signature);
}

TEST(SigV4, EverySignedPartChangesTheSignature) {
    const std::string base =
        signV4(rdsRequest(true), exampleCredentials("SESSIONTOKEN"), rdsOptions()).signature;
    // Fresh inputs are built for each call. The body is assigned after the mutation, so edits to
    // it take effect.
    auto signWith = [](auto mutate) {
        SigV4Request request = rdsRequest(true);
        SigV4Credentials credentials = exampleCredentials("SESSIONTOKEN");
        SigV4Options options = rdsOptions();
        std::string body = kRdsBody;
        mutate(request, credentials, options, body);
        request.payload = body;
        return signV4(request, credentials, options).signature;
    };
    using R = SigV4Request;
    using C = SigV4Credentials;
    using O = SigV4Options;
    using B = std::string;
    EXPECT_NE(base, signWith([](R&, C&, O&, B& b) { b.back() = ' '; }));
    EXPECT_NE(base, signWith([](R& r, C&, O&, B&) { r.path = "/execute"; }));
    EXPECT_NE(base, signWith([](R& r, C&, O&, B&) { r.method = "PUT"; }));
    // Index 3 is the session token and index 1 the Host header, which gets a port appended.
    EXPECT_NE(base, signWith([](R& r, C&, O&, B&) { r.headers[3].second = "OTHERTOKEN"; }));
    EXPECT_NE(base, signWith([](R& r, C&, O&, B&) { r.headers[1].second += ":8443"; }));
    EXPECT_NE(base, signWith([](R&, C& c, O&, B&) { c.secretAccessKey.back() = 'X'; }));
    EXPECT_NE(base, signWith([](R&, C&, O& o, B&) { o.region = "us-east-2"; }));
    EXPECT_NE(base, signWith([](R&, C&, O& o, B&) { o.service = "rds"; }));
    EXPECT_NE(base, signWith([](R&, C&, O& o, B&) { o.amzDate = "20240102T030406Z"; }));
    // Header name case and value padding are not part of the signature.
    EXPECT_EQ(base, signWith([](R& r, C&, O&, B&) {
                  r.headers[0] = {"CONTENT-TYPE", " application/json  "};
              }));
}

// The argument is Unix seconds, and the output is UTC in the compact form. The last case checks
// the final second before the year 2100.
TEST(SigV4, AmzDate) {
    EXPECT_EQ(amzDate(0), "19700101T000000Z");
    EXPECT_EQ(amzDate(1704164645), "20240102T030405Z");
    EXPECT_EQ(amzDate(951782400), "20000229T000000Z");  // leap day
    EXPECT_EQ(amzDate(4102444799), "20991231T235959Z");
}
