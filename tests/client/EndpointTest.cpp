// Region to endpoint by the partition data, region checks and endpoint overrides.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/Endpoint.h"

using namespace tarnwick::client;

// Each region resolves with an empty override, so the host is built from partition data as
// "rds-data." plus the region plus that partition's suffix, with the path fixed at "/Execute". For
// example, "cn-south-9" is in no list but matches the China pattern, so it takes
// ".amazonaws.com.cn". "eusc-fr-east-1" matches no pattern and takes the "aws" suffix, unlike the
// listed "eusc-de-east-1".
TEST(Endpoint, RegionToPartition) {
    struct Case {
        const char* region;
        const char* url;
    };
    const Case cases[] = {
        // listed regions
        {"eu-west-1", "https://rds-data.eu-west-1.amazonaws.com/Execute"},
        {"us-east-1", "https://rds-data.us-east-1.amazonaws.com/Execute"},
        {"cn-north-1", "https://rds-data.cn-north-1.amazonaws.com.cn/Execute"},
        {"us-gov-west-1", "https://rds-data.us-gov-west-1.amazonaws.com/Execute"},
        {"us-iso-east-1", "https://rds-data.us-iso-east-1.c2s.ic.gov/Execute"},
        {"us-isob-east-1", "https://rds-data.us-isob-east-1.sc2s.sgov.gov/Execute"},
        {"eu-isoe-west-1", "https://rds-data.eu-isoe-west-1.cloud.adc-e.uk/Execute"},
        {"us-isof-south-1", "https://rds-data.us-isof-south-1.csp.hci.ic.gov/Execute"},
        {"eusc-de-east-1", "https://rds-data.eusc-de-east-1.amazonaws.eu/Execute"},
        {"aws-global", "https://rds-data.aws-global.amazonaws.com/Execute"},
        {"aws-cn-global", "https://rds-data.aws-cn-global.amazonaws.com.cn/Execute"},
        // not listed: the first partition whose pattern matches
        {"cn-south-9", "https://rds-data.cn-south-9.amazonaws.com.cn/Execute"},
        {"us-isob-west-7", "https://rds-data.us-isob-west-7.sc2s.sgov.gov/Execute"},
        {"us-isof-west-2", "https://rds-data.us-isof-west-2.csp.hci.ic.gov/Execute"},
        {"eu-isoe-north-4", "https://rds-data.eu-isoe-north-4.cloud.adc-e.uk/Execute"},
        {"us-gov-north-3", "https://rds-data.us-gov-north-3.amazonaws.com/Execute"},
        {"mx-south-2", "https://rds-data.mx-south-2.amazonaws.com/Execute"},
        {"eusc-de-west-2", "https://rds-data.eusc-de-west-2.amazonaws.eu/Execute"},
        // no pattern matches: "aws"
        {"eusc-fr-east-1", "https://rds-data.eusc-fr-east-1.amazonaws.com/Execute"},
        {"moon-base-1", "https://rds-data.moon-base-1.amazonaws.com/Execute"},
        {"localhost", "https://rds-data.localhost.amazonaws.com/Execute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        const EndpointResolution resolved = resolveEndpoint(c.region, "");
        // ASSERT rather than EXPECT ends this case before the empty optional is dereferenced on
        // the next lines, and the streamed error shows why resolution failed.
        ASSERT_TRUE(resolved.endpoint.has_value()) << resolved.error;
        EXPECT_EQ(resolved.endpoint->url, c.url);
        EXPECT_EQ(resolved.endpoint->path, "/Execute");
        EXPECT_EQ("https://" + resolved.endpoint->hostHeader + "/Execute", c.url);
    }
}

// Round trip over the partition table: a region listed in one partition must map back to that same
// partition, so no other partition's list or pattern may claim it first.
TEST(Endpoint, EveryListedRegionResolvesIntoItsOwnPartition) {
    for (const Partition& partition : awsPartitions()) {
        for (std::string_view region : partition.regions) {
            EXPECT_EQ(partitionForRegion(region).id, partition.id) << region;
        }
    }
}

// The region becomes part of the host name, so it must be a single host label. Empty input,
// spaces, dots, underscores, slashes, leading or trailing hyphens, non-ASCII letters and a
// trailing newline are all rejected. Each rejection gives no endpoint and a non-empty error that
// ends with a full stop.
TEST(Endpoint, RegionMustBeAHostLabel) {
    const char* bad[] = {"",           "eu west 1",      "eu-west-1.", "-eu-west-1",
                         "eu-west-1-", "eu_west_1",      "eu-west-1/", "a.b",
                         "evil.com#",  "eu-west-\u00e9", "eu-west-1\n"};
    for (const char* region : bad) {
        SCOPED_TRACE(region);
        const EndpointResolution resolved = resolveEndpoint(region, "");
        EXPECT_FALSE(resolved.endpoint.has_value());
        EXPECT_FALSE(resolved.error.empty());
        EXPECT_EQ(resolved.error.back(), '.');
    }
    // 63 characters is the longest label accepted, so 64 is the first length refused.
    EXPECT_TRUE(isValidHostLabel(std::string(63, 'a')));
    EXPECT_FALSE(isValidHostLabel(std::string(64, 'a')));
}

TEST(Endpoint, Overrides) {
    struct Case {
        const char* override;
        const char* url;
        const char* hostHeader;
        const char* path;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/Execute", "127.0.0.1:8080", "/Execute"},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/Execute", "127.0.0.1:8080", "/Execute"},
        {"https://localhost", "https://localhost/Execute", "localhost", "/Execute"},
        {"https://localhost:443", "https://localhost/Execute", "localhost", "/Execute"},
        {"http://localhost:80/", "http://localhost/Execute", "localhost", "/Execute"},
        {"http://localhost:443", "http://localhost:443/Execute", "localhost:443", "/Execute"},
        {"http://[::1]:9000", "http://[::1]:9000/Execute", "[::1]:9000", "/Execute"},
        {"https://proxy.example/rds/", "https://proxy.example/rds/Execute", "proxy.example",
         "/rds/Execute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.override);
        const EndpointResolution resolved = resolveEndpoint("eu-west-1", c.override);
        ASSERT_TRUE(resolved.endpoint.has_value()) << resolved.error;
        EXPECT_EQ(resolved.endpoint->url, c.url);
        EXPECT_EQ(resolved.endpoint->hostHeader, c.hostHeader);
        EXPECT_EQ(resolved.endpoint->path, c.path);
    }
    // These are refused: a scheme other than http or https, a missing scheme, an empty host, a
    // query string, user info and plain text. Every error begins with "The endpoint URL ". None
    // may echo the "user:pw@" part, so credentials typed into an override never show up in
    // messages.
    for (const char* bad : {"ftp://localhost", "localhost:8080", "http://", "http://h?x=1",
                            "http://user:pw@h", "not a url"}) {
        SCOPED_TRACE(bad);
        const EndpointResolution resolved = resolveEndpoint("eu-west-1", bad);
        EXPECT_FALSE(resolved.endpoint.has_value());
        EXPECT_EQ(resolved.error.rfind("The endpoint URL ", 0), 0u) << resolved.error;
        EXPECT_EQ(resolved.error.find("pw@"), std::string::npos) << "no credentials in texts";
    }
}

// EndpointVariant is {fips, dualStack}. FIPS renames the service label to "rds-data-fips".
// Dual-stack swaps the partition's usual suffix for its dual-stack one, for example
// "amazonaws.com" to "api.aws", or "amazonaws.com.cn" to "api.amazonwebservices.com.cn". With both
// set, both changes apply.
TEST(Endpoint, FipsAndDualStackHostNames) {
    struct Case {
        const char* region;
        EndpointVariant variant;
        const char* url;
    };
    const Case cases[] = {
        {"eu-west-1", {true, false}, "https://rds-data-fips.eu-west-1.amazonaws.com/Execute"},
        {"eu-west-1", {false, true}, "https://rds-data.eu-west-1.api.aws/Execute"},
        {"eu-west-1", {true, true}, "https://rds-data-fips.eu-west-1.api.aws/Execute"},
        {"ap-southeast-6", {false, true}, "https://rds-data.ap-southeast-6.api.aws/Execute"},
        {"cn-north-1",
         {false, true},
         "https://rds-data.cn-north-1.api.amazonwebservices.com.cn/Execute"},
        {"cn-north-1", {true, false}, "https://rds-data-fips.cn-north-1.amazonaws.com.cn/Execute"},
        {"us-gov-west-1", {true, true}, "https://rds-data-fips.us-gov-west-1.api.aws/Execute"},
        {"us-iso-east-1", {false, true}, "https://rds-data.us-iso-east-1.api.aws.ic.gov/Execute"},
        {"us-isob-west-1",
         {true, true},
         "https://rds-data-fips.us-isob-west-1.api.aws.scloud/Execute"},
        {"eu-isoe-west-1",
         {false, true},
         "https://rds-data.eu-isoe-west-1.api.cloud-aws.adc-e.uk/Execute"},
        {"us-isof-south-1",
         {true, true},
         "https://rds-data-fips.us-isof-south-1.api.aws.hci.ic.gov/Execute"},
        {"eusc-de-east-1",
         {false, true},
         "https://rds-data.eusc-de-east-1.api.amazonwebservices.eu/Execute"},
        // unlisted regions take their partition's suffixes by pattern
        {"us-isob-west-7", {false, true}, "https://rds-data.us-isob-west-7.api.aws.scloud/Execute"},
        {"moon-base-1", {true, true}, "https://rds-data-fips.moon-base-1.api.aws/Execute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The variant is passed explicitly here, so these results do not depend on the environment
        // variables read in the next test.
        const EndpointResolution resolved = resolveEndpoint(c.region, "", c.variant);
        ASSERT_TRUE(resolved.endpoint.has_value()) << resolved.error;
        EXPECT_EQ(resolved.endpoint->url, c.url);
        EXPECT_EQ("https://" + resolved.endpoint->hostHeader + "/Execute", c.url);
        // An explicit endpoint URL wins over both settings.
        const EndpointResolution overridden =
            resolveEndpoint(c.region, "http://127.0.0.1:8080", c.variant);
        ASSERT_TRUE(overridden.endpoint.has_value());
        EXPECT_EQ(overridden.endpoint->url, "http://127.0.0.1:8080/Execute");
    }
}

// This test also unsets both variables at the end, so later tests in the same process see neither
// one left set.
TEST(Endpoint, VariantFromTheEnvironment) {
    struct Case {
        const char* value;  // nullptr: unset
        bool on;
    };
    // As the SDKs read them: "true" in any letter case is on, anything else is off.
    const Case cases[] = {{nullptr, false}, {"true", true},   {"TRUE", true},  {"True", true},
                          {"false", false}, {"1", false},     {"yes", false},  {"", false},
                          {" true", false}, {"true ", false}, {"truee", false}};
    for (const char* name : {"AWS_USE_FIPS_ENDPOINT", "AWS_USE_DUALSTACK_ENDPOINT"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + "=" + (c.value ? c.value : "(unset)"));
            ::unsetenv("AWS_USE_FIPS_ENDPOINT");
            ::unsetenv("AWS_USE_DUALSTACK_ENDPOINT");
            // A null value means the case wants the variable unset, so setenv is skipped and both
            // variables stay absent.
            if (c.value != nullptr) {
                ::setenv(name, c.value, 1);
            }
            const EndpointVariant variant = endpointVariantFromEnvironment();
            // Only the variable under test may turn on its own flag. The other flag must stay
            // false, which shows that each variable controls exactly one field.
            const bool fips = std::string(name) == "AWS_USE_FIPS_ENDPOINT";
            EXPECT_EQ(variant.fips, fips && c.on);
            EXPECT_EQ(variant.dualStack, !fips && c.on);
        }
    }
    ::unsetenv("AWS_USE_FIPS_ENDPOINT");
    ::unsetenv("AWS_USE_DUALSTACK_ENDPOINT");
}
