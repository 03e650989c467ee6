// The ExecuteStatement request body and its signed headers.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/RequestEncoding.h"

using namespace tarnwick::client;

// Members left unset are omitted entirely, while an sql set to "" is written. database was set
// after includeResultMetadata yet is written before it, so the encoder's member order is fixed,
// not the order of assignment.
TEST(RequestEncoding, BodyHasExactlyTheMembersSet) {
    ExecuteStatementRequest request;
    EXPECT_EQ(encodeExecuteStatementBody(request), "{}");
    request.sql = "";
    EXPECT_EQ(encodeExecuteStatementBody(request), R"({"sql":""})");
    request.includeResultMetadata = false;
    request.database = "db";
    EXPECT_EQ(encodeExecuteStatementBody(request),
              R"({"sql":"","database":"db","includeResultMetadata":false})");
}

TEST(RequestEncoding, TextRoundTripsThroughAJsonReader) {
    // The texts cover quotes, backslashes, every short-escape control, NUL and other low controls
    // (length 10 is given so the NUL is kept), multi-byte UTF-8, DEL, and an empty string.
    const std::string texts[] = {
        "SELECT 'it''s' AS \"q\"",
        "back\\slash /slash",
        "line\nbreak\r\ttab\b\f",
        std::string("nul\0byte\x01\x1f", 10),
        "\u00e9\u6f22\U0001F600 \u2014 \u2026",
        "\x7f del",
        "\"starts and ends with an escape\"",
        "",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        ExecuteStatementRequest request;
        request.sql = text;
        request.resourceArn = text;
        const std::string body = encodeExecuteStatementBody(request);
        // nlohmann::json serves as an independent reader, so the check is that the text
        // round-trips, not a particular escaping.
        const auto parsed = nlohmann::json::parse(body);
        EXPECT_EQ(parsed.at("sql").get<std::string>(), text);
        EXPECT_EQ(parsed.at("resourceArn").get<std::string>(), text);
        EXPECT_EQ(parsed.size(), 2u);
        // Through unsigned char, UTF-8 continuation bytes are 0x80 or above and pass. Only an
        // unescaped control below 0x20 fails.
        for (char c : body) {
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control character in JSON";
        }
    }
}

// The rds-data vector computed with botocore.
TEST(RequestEncoding, SignedHeadersMatchBotocore) {
    ExecuteStatementRequest request;
    request.resourceArn = "arn:aws:rds:us-east-1:123456789012:cluster:c1";
    request.secretArn = "arn:aws:secretsmanager:us-east-1:123456789012:secret:s1";
    request.sql = "SELECT 1";
    const std::string body = encodeExecuteStatementBody(request);
    // This is the same body hash as the SigV4 vector test, tying the encoder's exact bytes to the
    // signature checked below.
    EXPECT_EQ(sha256Hex(body), "e99c10cabe3a3c82ab79ae272114a5c653aa814955a3d5384293bba3d93d9632");

    // An empty second argument is expected to resolve the default regional endpoint.
    const EndpointResolution endpoint = resolveEndpoint("us-east-1", "");
    ASSERT_TRUE(endpoint.endpoint);
    const SigV4Credentials credentials{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY",
                                       "SESSIONTOKEN"};
    AttemptInfo attempt;
    attempt.amzDate = "20240102T030405Z";
    attempt.invocationId = "0f0e0d0c-0b0a-4908-8706-050403020100";
    // The attempt number appears as "attempt=2" in amz-sdk-request, next to the fixed max of 3.
    attempt.attempt = 2;
    const PreparedRequest prepared =
        prepareExecuteStatement(*endpoint.endpoint, "us-east-1", credentials, body, attempt);
    EXPECT_EQ(prepared.url, "https://rds-data.us-east-1.amazonaws.com/Execute");
    EXPECT_EQ(prepared.authorization,
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240102/us-east-1/rds-data/aws4_request, "
              "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token, "
              "Signature=08a83453a887265ceb8a2a915544f208a8ccb19f18ed3c5c0a24d46f0af04309");
    // The list is compared in order. User-Agent and amz-sdk-invocation-id are sent but are not in
    // SignedHeaders.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Host", "rds-data.us-east-1.amazonaws.com"},
        {"Content-Type", "application/json"},
        {"X-Amz-Date", "20240102T030405Z"},
        {"X-Amz-Security-Token", "SESSIONTOKEN"},
        {"Authorization", prepared.authorization},
        {"User-Agent", "Tarnwick/0.1.0"},
        {"amz-sdk-invocation-id", "0f0e0d0c-0b0a-4908-8706-050403020100"},
        {"amz-sdk-request", "attempt=2; max=3"},
    };
    EXPECT_EQ(prepared.headers, expected);
}

// Two calls must differ. In the 36-character form, index 14 holds the version digit 4 and index 19
// one of the variant digits 8, 9, a or b.
TEST(RequestEncoding, InvocationIdsAreRandomVersion4Uuids) {
    const std::string a = randomInvocationId();
    const std::string b = randomInvocationId();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}
