/*
 * Builds the wire form of one ExecuteStatement call. encodeExecuteStatementBody writes the JSON
 * body, using appendJsonString for every text member. prepareExecuteStatement signs that body
 * together with the first headers through signV4, then adds the unsigned ones. randomInvocationId
 * makes the id a caller puts into AttemptInfo. The date, attempt counters and id come from the
 * caller, so each attempt needs its own prepare call while the body can be reused.
 */
#include "client/RequestEncoding.h"

#include <openssl/rand.h>

#include <array>
#include <random>

#include "client/AsciiText.h"
#include "client/UserAgent.h"

namespace tarnwick::client {

// Bytes 0x20 and above other than the quote and backslash pass through unchanged, so UTF-8
// sequences and 0x7F are copied raw; only those two characters and control bytes are escaped.
void appendJsonString(std::string& out, std::string_view text) {
    out.push_back('"');
    // Runs of characters that need no escape go out in one append.
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        // Flushes the pending run before the escape so the output keeps the input order; runStart
        // then skips past the escaped byte itself.
        out.append(text.data() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default: {
                out.append("\\u00");
                ascii::appendHexByte(out, c);
            }
        }
    }
    // The tail after the last escaped byte, or the whole text when nothing needed an escape.
    out.append(text.data() + runStart, text.size() - runStart);
    out.push_back('"');
}

std::string encodeExecuteStatementBody(const ExecuteStatementRequest& request) {
    std::string out;
    // A capacity guess only: 128 for braces and flag members, plus each set string and 24 for its
    // key and quotes. Escapes can outgrow it, which costs a reallocation and nothing else.
    std::size_t size = 128;
    for (const auto* text :
         {&request.resourceArn, &request.secretArn, &request.sql, &request.database}) {
        size += text->has_value() ? (*text)->size() + 24 : 0;
    }
    out.reserve(size);
    out.push_back('{');
    bool first = true;
    // Writes the comma before every member but the first, so unset members leave no stray
    // separator.
    auto key = [&](const char* name) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        out.push_back('"');
        out.append(name);
        out.append("\":");
    };
    auto text = [&](const char* name, const std::optional<std::string>& value) {
        if (value) {
            key(name);
            appendJsonString(out, *value);
        }
    };
    auto flag = [&](const char* name, const std::optional<bool>& value) {
        if (value) {
            key(name);
            out.append(*value ? "true" : "false");
        }
    };
    // Members come out in this fixed order and an unset optional is omitted entirely; with only
    // sql set to SELECT 1 the body is {"sql":"SELECT 1"}. A flag set to false is still written.
    text("resourceArn", request.resourceArn);
    text("secretArn", request.secretArn);
    text("sql", request.sql);
    text("database", request.database);
    flag("includeResultMetadata", request.includeResultMetadata);
    flag("continueAfterTimeout", request.continueAfterTimeout);
    out.push_back('}');
    return out;
}

PreparedRequest prepareExecuteStatement(const Endpoint& endpoint, const std::string& region,
                                        const SigV4Credentials& credentials, std::string_view body,
                                        const AttemptInfo& attempt) {
    // An empty token counts as absent, so no empty X-Amz-Security-Token header is sent or signed.
    const bool hasToken = credentials.sessionToken && !credentials.sessionToken->empty();
    PreparedRequest prepared;
    prepared.url = endpoint.url;
    auto& headers = prepared.headers;
    headers.reserve(9);
    headers.emplace_back("Host", endpoint.hostHeader);
    headers.emplace_back("Content-Type", "application/json");
    headers.emplace_back("X-Amz-Date", attempt.amzDate);
    if (hasToken) {
        headers.emplace_back("X-Amz-Security-Token", *credentials.sessionToken);
    }

    // The signer gets only the headers added so far. The ones added after signing are not in
    // SignedHeaders, and Authorization cannot be, since it carries the signature.
    SigV4Request toSign;
    toSign.method = "POST";
    toSign.path = endpoint.path;
    toSign.headers = headers;
    toSign.payload = body;
    SigV4Options options;
    options.region = region;
    options.amzDate = attempt.amzDate;
    prepared.authorization = signV4(toSign, credentials, options).authorization;

    headers.emplace_back("Authorization", prepared.authorization);
    headers.emplace_back("User-Agent", userAgent());
    headers.emplace_back("amz-sdk-invocation-id", attempt.invocationId);
    // Attempt 2 of 3 gives "attempt=2; max=3".
    headers.emplace_back("amz-sdk-request", "attempt=" + std::to_string(attempt.attempt) +
                                                "; max=" + std::to_string(attempt.maxAttempts));
    return prepared;
}

std::string randomInvocationId() {
    std::array<unsigned char, 16> bytes{};
    // RAND_bytes returns 1 on success. On failure a per-thread Mersenne Twister seeded from
    // std::random_device fills the bytes instead, each from the low eight bits of one draw.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        thread_local std::mt19937_64 fallback{std::random_device{}()};
        for (auto& b : bytes) {
            b = static_cast<unsigned char>(fallback());
        }
    }
    // Sets the high nibble of byte 6 to 4 (the version) and the top two bits of byte 8 to 10 (the
    // variant), leaving the other bits random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 hex layout, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out.push_back('-');
        }
        ascii::appendHexByte(out, bytes[i]);
    }
    return out;
}

}  // namespace tarnwick::client
