#pragma once

// Shared helpers of the client tests: a loopback client configuration and a request verifier.

#include <string>

#include "FakeServer.h"
#include "client/DataApiClient.h"

namespace tarnwick::testing {

inline constexpr const char* kAccessKey = "AKIDEXAMPLE";
inline constexpr const char* kSecretKey = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
inline constexpr const char* kToken = "SESSIONTOKEN-secret-part";

// A client pointed at `url`, with short time-outs and back-off so failures come fast.
client::ClientConfig loopbackConfig(const std::string& url, bool withToken = false);

// Recomputes the signature of a received request from the headers its Authorization header
// names; empty when it matches, else what is wrong.
std::string verifySignature(const FakeRequest& request, const std::string& secretKey);

}  // namespace tarnwick::testing
