/*
 * Turns a region, or an override URL, into the scheme, host, Host header, path and full URL of the
 * ExecuteStatement operation. resolveEndpoint checks the region first, then either parses the
 * override with libcurl's URL API or builds the regional host from the partition that
 * partitionForRegion picks. The partition table and its compiled patterns are built once, on first
 * use, in function statics. The patterns keep the table's order, so index i names the same
 * partition in both. The environment readers only return the override and variant; the caller
 * passes them to resolveEndpoint.
 */
#include "client/Endpoint.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <regex>

#include "client/AsciiText.h"

namespace tarnwick::client {

namespace {

// The AWS partition data (partitions.json as botocore 1.43 ships it): id, region pattern, DNS
// suffix, dual-stack DNS suffix and the regions each partition lists, in the published order.
// Keep this the only copy.
std::vector<Partition> makePartitions() {
    return {
        {"aws",
         R"(^(us|eu|ap|sa|ca|me|af|il|mx)\-\w+\-\d+$)",
         "amazonaws.com",
         "api.aws",
         {"af-south-1",     "ap-east-1",      "ap-east-2",      "ap-northeast-1", "ap-northeast-2",
          "ap-northeast-3", "ap-south-1",     "ap-south-2",     "ap-southeast-1", "ap-southeast-2",
          "ap-southeast-3", "ap-southeast-4", "ap-southeast-5", "ap-southeast-6", "ap-southeast-7",
          "aws-global",     "ca-central-1",   "ca-west-1",      "eu-central-1",   "eu-central-2",
          "eu-north-1",     "eu-south-1",     "eu-south-2",     "eu-west-1",      "eu-west-2",
          "eu-west-3",      "il-central-1",   "me-central-1",   "me-south-1",     "mx-central-1",
          "sa-east-1",      "us-east-1",      "us-east-2",      "us-west-1",      "us-west-2"}},
        {"aws-cn",
         R"(^cn\-\w+\-\d+$)",
         "amazonaws.com.cn",
         "api.amazonwebservices.com.cn",
         {"aws-cn-global", "cn-north-1", "cn-northwest-1"}},
        {"aws-eusc",
         R"(^eusc\-(de)\-\w+\-\d+$)",
         "amazonaws.eu",
         "api.amazonwebservices.eu",
         {"eusc-de-east-1"}},
        {"aws-iso",
         R"(^us\-iso\-\w+\-\d+$)",
         "c2s.ic.gov",
         "api.aws.ic.gov",
         {"aws-iso-global", "us-iso-east-1", "us-iso-west-1"}},
        {"aws-iso-b",
         R"(^us\-isob\-\w+\-\d+$)",
         "sc2s.sgov.gov",
         "api.aws.scloud",
         {"aws-iso-b-global", "us-isob-east-1", "us-isob-west-1"}},
        {"aws-iso-e",
         R"(^eu\-isoe\-\w+\-\d+$)",
         "cloud.adc-e.uk",
         "api.cloud-aws.adc-e.uk",
         {"aws-iso-e-global", "eu-isoe-west-1"}},
        {"aws-iso-f",
         R"(^us\-isof\-\w+\-\d+$)",
         "csp.hci.ic.gov",
         "api.aws.hci.ic.gov",
         {"aws-iso-f-global", "us-isof-east-1", "us-isof-south-1"}},
        {"aws-us-gov",
         R"(^us\-gov\-\w+\-\d+$)",
         "amazonaws.com",
         "api.aws",
         {"aws-us-gov-global", "us-gov-east-1", "us-gov-west-1"}},
    };
}

const std::vector<std::regex>& partitionPatterns() {
    // Built once; the language makes this static's initialization run a single time even with
    // concurrent first calls.
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> out;
        for (const Partition& partition : awsPartitions()) {
            // Built from the view's iterators because a string_view need not end in a null
            // character.
            out.emplace_back(partition.regionRegex.begin(), partition.regionRegex.end(),
                             std::regex::ECMAScript | std::regex::optimize);
        }
        return out;
    }();
    return patterns;
}

// No escaping is done: the text is wrapped as it is, for use inside error sentences.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    out.append(text);
    out.push_back('"');
    return out;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Gives nullopt both when libcurl reports an error and when the part is absent, so callers test
// presence only.
std::optional<std::string> urlPart(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    // Frees libcurl's string once the returned copy is made.
    CurlString owned(raw);
    return std::string(raw);
}

EndpointResolution overrideEndpoint(std::string_view text) {
    EndpointResolution result;
    const std::string source(text);
    // A URL with user information is not repeated: it may hold a password.
    const bool hasUserInfo = text.find('@') != std::string_view::npos;
    // Any '@' counts, even one in the path, so such URLs are also rejected below.
    const std::string bad = hasUserInfo ? std::string("The endpoint URL is not valid")
                                        : "The endpoint URL " + quoted(text) + " is not valid";
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url) {
        result.error = bad + ": out of memory.";
        return result;
    }
    // Fails on any text libcurl cannot read as a URL.
    if (curl_url_set(url.get(), CURLUPART_URL, source.c_str(), 0) != CURLUE_OK) {
        result.error = bad + ": write it as https://host[:port] or http://host[:port].";
        return result;
    }
    std::optional<std::string> scheme = urlPart(url.get(), CURLUPART_SCHEME);
    std::optional<std::string> host = urlPart(url.get(), CURLUPART_HOST);
    if (!scheme || (*scheme != "https" && *scheme != "http")) {
        result.error = bad + ": it must start with https:// or http://.";
        return result;
    }
    if (!host || host->empty()) {
        result.error = bad + ": it names no host.";
        return result;
    }
    // Checking libcurl's user part too catches user information the '@' scan did not.
    if (hasUserInfo || urlPart(url.get(), CURLUPART_USER)) {
        result.error = bad + ": it may not carry a user name or password.";
        return result;
    }
    if (urlPart(url.get(), CURLUPART_QUERY)) {
        result.error = bad + ": it may not carry a query.";
        return result;
    }
    Endpoint endpoint;
    endpoint.scheme = *scheme;
    endpoint.host = *host;
    endpoint.hostHeader = *host;
    if (std::optional<std::string> port = urlPart(url.get(), CURLUPART_PORT)) {
        const bool isDefault =
            (*scheme == "https" && *port == "443") || (*scheme == "http" && *port == "80");
        if (!isDefault) {
            endpoint.hostHeader += ":" + *port;
        }
    }
    std::string basePath = urlPart(url.get(), CURLUPART_PATH).value_or("/");
    while (!basePath.empty() && basePath.back() == '/') {
        basePath.pop_back();
    }
    endpoint.path = basePath + "/Execute";
    endpoint.url = endpoint.scheme + "://" + endpoint.hostHeader + endpoint.path;
    result.endpoint = std::move(endpoint);
    return result;
}

}  // namespace

const std::vector<Partition>& awsPartitions() {
    static const std::vector<Partition> partitions = makePartitions();
    return partitions;
}

// Exact listed names are tried before any pattern, so a listed name such as aws-global finds its
// partition even though no pattern matches it.
const Partition& partitionForRegion(std::string_view region) {
    const std::vector<Partition>& partitions = awsPartitions();
    for (const Partition& partition : partitions) {
        for (std::string_view listed : partition.regions) {
            if (listed == region) {
                return partition;
            }
        }
    }
    const std::vector<std::regex>& patterns = partitionPatterns();
    for (std::size_t i = 0; i < partitions.size(); ++i) {
        // A search rather than a full match, but each pattern is anchored at both ends, so the
        // whole region must fit.
        if (std::regex_search(region.begin(), region.end(), patterns[i])) {
            return partitions[i];
        }
    }
    // The first entry of the table is "aws", the fallback for names no partition claims.
    return partitions.front();
}

// Example: "eu-west-1" passes; "-west", "west-", "" and "eu_west" fail.
bool isValidHostLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
        return false;
    }
    for (char c : label) {
        if (!ascii::isLetterOrDigit(c) && c != '-') {
            return false;
        }
    }
    return true;
}

EndpointResolution resolveEndpoint(std::string_view region, std::string_view override,
                                   EndpointVariant variant) {
    // The region names the signing scope even when the override picks the host, so it is
    // checked first either way.
    EndpointResolution result;
    // The region is checked before the override is looked at, so a bad region fails even when an
    // override is set.
    if (region.empty()) {
        result.error = "No AWS region is set: enter a region such as eu-west-1.";
        return result;
    }
    if (!isValidHostLabel(region)) {
        result.error = "The AWS region " + quoted(region) +
                       " is not valid: a region is a name such as eu-west-1 (letters, digits and "
                       "hyphens).";
        return result;
    }
    if (!override.empty()) {
        // The variant is ignored here: the override's host is used as it is.
        return overrideEndpoint(override);
    }
    Endpoint endpoint;
    endpoint.scheme = "https";
    const Partition& partition = partitionForRegion(region);
    // Example: region eu-west-1 with fips on gives rds-data-fips.eu-west-1.amazonaws.com; with
    // dualStack on instead it gives rds-data.eu-west-1.api.aws.
    endpoint.host =
        std::string(variant.fips ? "rds-data-fips." : "rds-data.") + std::string(region) + "." +
        std::string(variant.dualStack ? partition.dualStackDnsSuffix : partition.dnsSuffix);
    endpoint.hostHeader = endpoint.host;
    endpoint.path = "/Execute";
    endpoint.url = "https://" + endpoint.host + endpoint.path;
    result.endpoint = std::move(endpoint);
    return result;
}

std::string endpointOverrideFromEnvironment() {
    // The service-specific name is tried first; a set but empty value counts as unset, so the
    // general one is then used.
    for (const char* name : {"AWS_ENDPOINT_URL_RDS_DATA", "AWS_ENDPOINT_URL"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

namespace {

// Unset, and any value but "true" in some letter case, reads as off.
bool environmentFlag(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return false;
    }
    return ascii::lowerCase(value) == "true";
}

}  // namespace

EndpointVariant endpointVariantFromEnvironment() {
    return {environmentFlag("AWS_USE_FIPS_ENDPOINT"),
            environmentFlag("AWS_USE_DUALSTACK_ENDPOINT")};
}

}  // namespace tarnwick::client
