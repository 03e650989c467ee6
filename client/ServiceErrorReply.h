#pragma once

// Reading the code and message of a service error reply off the wire.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::client {

using HeaderList = std::vector<std::pair<std::string, std::string>>;  // names in lower case

struct ServiceErrorInfo {
    std::string code;  // bare code, or the HTTP status in digits when the reply names none
    std::optional<std::string> message;
};

// Finds the code and message of an error reply as the AWS SDKs do: the code from the
// x-amzn-ErrorType header, else the body's "code"/"Code", else "__type", else the status; the
// message from x-amzn-error-message, else the body's "message"/"Message"/"errorMessage". An
// empty or HTML body gives the reason phrase as message; another non-JSON body its text.
ServiceErrorInfo parseServiceError(int status, std::string_view reason, const HeaderList& headers,
                                   std::string_view body);

// "DatabaseErrorException:http://internal..." and "com.amazon...#DatabaseResumingException"
// both give the bare name.
std::string bareErrorCode(std::string_view code);

// The standard reason phrase of an HTTP status ("Bad Gateway"), or empty.
std::string_view standardReasonPhrase(int status);

}  // namespace tarnwick::client
