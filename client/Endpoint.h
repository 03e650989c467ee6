#pragma once

// Where ExecuteStatement requests go: the regional endpoint from the AWS partition data, or an
// override URL (AWS_ENDPOINT_URL_RDS_DATA, then AWS_ENDPOINT_URL, as every AWS SDK honours them).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::client {

struct Partition {
    std::string_view id;
    std::string_view regionRegex;  // ECMAScript syntax
    std::string_view dnsSuffix;
    std::string_view dualStackDnsSuffix;
    std::vector<std::string_view> regions;
};

// The AWS partitions in their published order: the one table the endpoint is chosen from.
const std::vector<Partition>& awsPartitions();

// A region listed in a partition belongs to it, else the first partition whose pattern matches,
// else "aws".
const Partition& partitionForRegion(std::string_view region);

// 1 to 63 letters, digits and hyphens, not starting or ending with a hyphen.
bool isValidHostLabel(std::string_view label);

struct Endpoint {
    std::string url;         // the full URL of the "/Execute" operation
    std::string scheme;      // "https" or "http"
    std::string host;        // name or address, IPv6 in brackets
    std::string hostHeader;  // host, plus ":port" when the port is not the scheme's default
    std::string path;        // "/Execute", after the override's own path if it has one
};

struct EndpointResolution {
    std::optional<Endpoint> endpoint;
    std::string error;  // a finished sentence when endpoint is empty
};

// Which of the regional host names to use, as AWS_USE_FIPS_ENDPOINT and
// AWS_USE_DUALSTACK_ENDPOINT choose them.
struct EndpointVariant {
    bool fips = false;       // rds-data-fips.<region>.… instead of rds-data.<region>.…
    bool dualStack = false;  // the partition's dual-stack (IPv4 and IPv6) DNS suffix
};

// `override` empty: the regional endpoint https://rds-data[-fips].<region>.<suffix>, where the
// suffix is the partition's DNS suffix, or its dual-stack one. A non-empty override wins over
// the variant.
EndpointResolution resolveEndpoint(std::string_view region, std::string_view override,
                                   EndpointVariant variant = {});

// The override the environment asks for, or empty.
std::string endpointOverrideFromEnvironment();

// The variant the environment asks for. A setting is on when its value is "true" in any
// letter case and off otherwise, as the AWS SDKs read it.
EndpointVariant endpointVariantFromEnvironment();

}  // namespace tarnwick::client
