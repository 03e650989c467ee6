/*
 * Computes an AWS Signature Version 4 for one request on top of OpenSSL's SHA-256. signV4 runs the
 * steps in order. canonicalHeaders selects and folds the headers, and appendCanonicalRequest joins
 * the method, encoded path, sorted query, headers and payload hash. The string to sign then adds
 * the timestamp and scope, and signingKey derives the per-day key, through a chain of HMACs, that
 * signs it. All hashing reuses one digest context per thread, reinitialised on each digest so no
 * state carries between calls. amzDate formats the timestamp that both the signer and the
 * X-Amz-Date header use.
 */
#include "client/SigV4.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>

#include "client/AsciiText.h"

namespace tarnwick::client {

namespace {

constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kBlockSize = 64;
using Digest = std::array<unsigned char, kDigestSize>;

// A function-local static, so the fetch runs once with thread-safe initialisation; a failed fetch
// falls back to the built-in EVP_sha256.
const EVP_MD* sha256Md() {
    // Fetched once; the explicit fetch avoids a provider look-up on every digest.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md != nullptr ? md : EVP_sha256();
}

struct MdContext {
    // Throws rather than leaving a null context for digestParts to use.
    MdContext() : ctx(EVP_MD_CTX_new()) {
        if (ctx == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~MdContext() { EVP_MD_CTX_free(ctx); }
    // Not copyable, so no two owners ever free the same context.
    MdContext(const MdContext&) = delete;
    MdContext& operator=(const MdContext&) = delete;
    EVP_MD_CTX* ctx;
};

// One context per thread, reused: creating one costs more than hashing a short string.
EVP_MD_CTX* threadContext() {
    // Created on first use in each thread and freed at thread exit; EVP_DigestInit_ex resets it on
    // every use.
    thread_local MdContext context;
    return context.ctx;
}

// Hashes the concatenation of the parts, so HMAC can feed the padded key and the message without
// joining them into one buffer.
void digestParts(std::initializer_list<std::string_view> parts, unsigned char* out) {
    EVP_MD_CTX* ctx = threadContext();
    if (EVP_DigestInit_ex(ctx, sha256Md(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    for (std::string_view part : parts) {
        EVP_DigestUpdate(ctx, part.data(), part.size());
    }
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, out, &len);
}

Digest sha256(std::string_view data) {
    Digest out{};
    digestParts({data}, out.data());
    return out;
}

std::string_view asView(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// HMAC-SHA256 (RFC 2104) built on the digest above.
Digest hmacSha256(std::string_view key, std::string_view message) {
    // Zero-initialised, so a key of 64 bytes or less is right-padded with zeros; a longer key is
    // first replaced by its 32-byte hash.
    std::array<unsigned char, kBlockSize> block{};
    if (key.size() > kBlockSize) {
        Digest hashed = sha256(key);
        std::memcpy(block.data(), hashed.data(), hashed.size());
    } else {
        std::memcpy(block.data(), key.data(), key.size());
    }
    std::array<unsigned char, kBlockSize> inner{};
    std::array<unsigned char, kBlockSize> outer{};
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        inner[i] = static_cast<unsigned char>(block[i] ^ 0x36);
        outer[i] = static_cast<unsigned char>(block[i] ^ 0x5c);
    }
    Digest innerHash{};
    digestParts({asView(inner.data(), inner.size()), message}, innerHash.data());
    Digest result{};
    digestParts({asView(outer.data(), outer.size()), asView(innerHash.data(), innerHash.size())},
                result.data());
    return result;
}

// Lets the signing-key chain pass each derived digest straight on as the next key.
Digest hmacSha256(const Digest& key, std::string_view message) {
    return hmacSha256(asView(key.data(), key.size()), message);
}

bool isUnreserved(char c) {
    return ascii::isLetterOrDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Each byte other than a letter, digit or -._~ is written as %XX in upper-case hex, byte by byte.
// A UTF-8 character therefore becomes several escapes, and '%' itself is escaped too.
void appendEncoded(std::string& out, std::string_view text, bool keepSlash) {
    for (char c : text) {
        if (isUnreserved(c) || (keepSlash && c == '/')) {
            out.push_back(c);
        } else {
            out.push_back('%');
            ascii::appendHexByte(out, static_cast<unsigned char>(c), ascii::kUpperHexDigits);
        }
    }
}

// Decodes %XX escapes of a raw query component; a malformed escape stays as it is.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 2 < size checks that both hex digits exist, so a '%' in the last two positions is
        // copied as is.
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = ascii::hexValue(text[i + 1]);
            int lo = ascii::hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Removes "." and ".." segments and empty segments; keeps a trailing slash.
std::string normalizedPath(std::string_view path) {
    std::vector<std::string_view> segments;
    ascii::forEachPart(path, '/', [&segments](std::string_view segment) {
        // '..' drops the previous segment and is ignored at the root, so /a/./b/../c/ gives /a/c/
        // and /../x gives /x.
        if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
    });
    std::string out = "/";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            out.push_back('/');
        }
        out.append(segments[i]);
    }
    // The trailing slash is kept only when a segment remains, so "/" and "" both give "/" rather
    // than "//".
    if (!segments.empty() && !path.empty() && path.back() == '/') {
        out.push_back('/');
    }
    return out;
}

std::string canonicalUri(std::string_view path, bool normalize) {
    std::string source = normalize ? normalizedPath(path) : std::string(path);
    // Without normalisation, an empty path still signs as "/".
    if (source.empty()) {
        source.push_back('/');
    }
    std::string out;
    out.reserve(source.size() + 8);
    // The path is encoded as is, '%' included, so an already-escaped %20 signs as %2520.
    appendEncoded(out, source, /*keepSlash=*/true);
    return out;
}

std::string canonicalQuery(std::string_view query) {
    if (query.empty()) {
        return {};
    }
    std::vector<std::pair<std::string, std::string>> params;
    // Each key and value is decoded, then re-encoded, so differently escaped forms of one
    // parameter sign alike. Empty items are skipped, and a key without '=' gets an empty value,
    // written as "key=".
    ascii::forEachPart(query, '&', [&params](std::string_view item) {
        if (item.empty()) {
            return;
        }
        std::size_t eq = item.find('=');
        std::string_view key = item.substr(0, eq);
        std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
        std::string encodedKey;
        std::string encodedValue;
        appendEncoded(encodedKey, percentDecode(key), false);
        appendEncoded(encodedValue, percentDecode(value), false);
        params.emplace_back(std::move(encodedKey), std::move(encodedValue));
    });
    // Sorting the encoded pairs orders them by key, then by value for repeated keys.
    std::sort(params.begin(), params.end());
    std::string out;
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) {
            out.push_back('&');
        }
        out.append(params[i].first);
        out.push_back('=');
        out.append(params[i].second);
    }
    return out;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Trims the value and folds every run of white space (folded lines included) into one space.
void appendCollapsed(std::string& out, std::string_view value) {
    bool pendingSpace = false;
    bool any = false;
    for (char c : value) {
        if (isSpace(c)) {
            // A space is only pending after some text, so leading white space is dropped; trailing
            // white space never meets a following character and is dropped too.
            pendingSpace = any;
            continue;
        }
        if (pendingSpace) {
            out.push_back(' ');
            pendingSpace = false;
        }
        out.push_back(c);
        any = true;
    }
}

struct CanonicalHeader {
    std::string name;   // lower case
    std::string value;  // values of repeated headers joined with ','
};

// The headers that take part, sorted by name: every header given, or exactly the listed ones
// (a listed header the request lacks with an empty value).
std::vector<CanonicalHeader> canonicalHeaders(const SigV4Request& request,
                                              const SigV4Options& options) {
    std::vector<std::string> wanted;
    wanted.reserve(options.signedHeaders.size());
    for (const std::string& name : options.signedHeaders) {
        wanted.push_back(ascii::lowerCase(name));
    }
    std::vector<CanonicalHeader> headers;
    headers.reserve(request.headers.size());
    for (const auto& [rawName, rawValue] : request.headers) {
        std::string name = ascii::lowerCase(rawName);
        // With omitSessionToken, the token is left out of the signature even when listed.
        if (options.omitSessionToken && name == "x-amz-security-token") {
            continue;
        }
        // An empty list means every header given is signed.
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) {
            continue;
        }
        auto existing = std::find_if(headers.begin(), headers.end(),
                                     [&](const CanonicalHeader& h) { return h.name == name; });
        if (existing == headers.end()) {
            CanonicalHeader header{std::move(name), {}};
            appendCollapsed(header.value, rawValue);
            headers.push_back(std::move(header));
        } else {
            // A repeated header adds its collapsed value after a comma, in request order: two
            // "X-A" headers " a " and "b" give "a,b".
            existing->value.push_back(',');
            appendCollapsed(existing->value, rawValue);
        }
    }
    // A listed header the request lacks is signed with an empty value, so the signature still
    // covers exactly the list given and cannot match one made over a different list.
    for (std::string& name : wanted) {
        if (options.omitSessionToken && name == "x-amz-security-token") {
            continue;
        }
        auto existing = std::find_if(headers.begin(), headers.end(),
                                     [&](const CanonicalHeader& h) { return h.name == name; });
        if (existing == headers.end()) {
            headers.push_back(CanonicalHeader{std::move(name), {}});
        }
    }
    // Sorted by lower-case name, which the canonical header block needs; signV4 builds the
    // SignedHeaders list from this same order, so the two always agree.
    std::sort(headers.begin(), headers.end(),
              [](const CanonicalHeader& a, const CanonicalHeader& b) { return a.name < b.name; });
    return headers;
}

void appendCanonicalRequest(std::string& canonical, const SigV4Request& request,
                            const SigV4Options& options,
                            const std::vector<CanonicalHeader>& headers,
                            const std::string& signedHeaders) {
    canonical.reserve(256 + request.path.size() + request.query.size());
    canonical.append(request.method);
    canonical.push_back('\n');
    canonical.append(canonicalUri(request.path, options.normalizePath));
    canonical.push_back('\n');
    canonical.append(canonicalQuery(request.query));
    canonical.push_back('\n');
    for (const CanonicalHeader& header : headers) {
        canonical.append(header.name);
        canonical.push_back(':');
        canonical.append(header.value);
        canonical.push_back('\n');
    }
    // Each header line ends with its own newline, so this extra one leaves an empty line before
    // SignedHeaders.
    canonical.push_back('\n');
    canonical.append(signedHeaders);
    canonical.push_back('\n');
    // The last line is the hex SHA-256 of the body; an empty body hashes the empty string.
    canonical.append(sha256Hex(request.payload));
}

// The key of one day, region and service, derived from the secret.
Digest signingKey(const std::string& secretAccessKey, const std::string& date,
                  const SigV4Options& options) {
    // The prefixed copy of the secret is overwritten once the first HMAC has used it, so the
    // string's buffer does not keep the secret after this point.
    std::string secret = "AWS4" + secretAccessKey;
    Digest key = hmacSha256(secret, date);
    std::fill(secret.begin(), secret.end(), '\0');
    // Each step keys the next HMAC with the previous digest: date, then region, then service, then
    // the fixed "aws4_request".
    key = hmacSha256(key, options.region);
    key = hmacSha256(key, options.service);
    return hmacSha256(key, "aws4_request");
}

}  // namespace

std::string sha256Hex(std::string_view data) {
    Digest digest = sha256(data);
    return ascii::lowerHex(digest.data(), digest.size());
}

SigV4Result signV4(const SigV4Request& request, const SigV4Credentials& credentials,
                   const SigV4Options& options) {
    const std::vector<CanonicalHeader> headers = canonicalHeaders(request, options);
    SigV4Result result;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (i > 0) {
            result.signedHeaders.push_back(';');
        }
        result.signedHeaders.append(headers[i].name);
    }
    appendCanonicalRequest(result.canonicalRequest, request, options, headers,
                           result.signedHeaders);

    // The first eight characters of amzDate name the day in both the scope and the signing key, so
    // the two always match the timestamp that is signed.
    const std::string date = options.amzDate.substr(0, 8);
    std::string scope;
    scope.reserve(64);
    scope.append(date).append("/").append(options.region).append("/");
    scope.append(options.service).append("/aws4_request");

    std::string& toSign = result.stringToSign;
    toSign.reserve(128 + scope.size());
    // The algorithm, timestamp, scope and hex hash of the canonical request, one per line with no
    // trailing newline.
    toSign.append("AWS4-HMAC-SHA256\n");
    toSign.append(options.amzDate).push_back('\n');
    toSign.append(scope).push_back('\n');
    toSign.append(sha256Hex(result.canonicalRequest));

    const Digest signature =
        hmacSha256(signingKey(credentials.secretAccessKey, date, options), toSign);
    result.signature = ascii::lowerHex(signature.data(), signature.size());

    // Joins the access key id and scope as the credential, then adds the signed header list and
    // the signature; prepareExecuteStatement sends this value as is.
    result.authorization.reserve(160);
    result.authorization.append("AWS4-HMAC-SHA256 Credential=");
    result.authorization.append(credentials.accessKeyId).append("/").append(scope);
    result.authorization.append(", SignedHeaders=").append(result.signedHeaders);
    result.authorization.append(", Signature=").append(result.signature);
    return result;
}

std::string amzDate(long long unixSeconds) {
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    long long days = unixSeconds / 86400;
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 gives secs 86399, time 235959Z, on the day before the epoch.
    long long secs = unixSeconds % 86400;
    if (secs < 0) {
        secs += 86400;
        days -= 1;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    // Months are counted from March, so mp 10 and 11 are January and February; those belong to the
    // next year, which the increment below applies.
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) {
        ++year;
    }
    char buffer[64];
    // Zero-padded fields give the 16-character YYYYMMDDTHHMMSSZ form for four-digit years.
    std::snprintf(buffer, sizeof buffer, "%04lld%02lld%02lldT%02lld%02lld%02lldZ", year, month, day,
                  secs / 3600, (secs / 60) % 60, secs % 60);
    return buffer;
}

}  // namespace tarnwick::client
