#pragma once

// Reading ExecuteStatement replies and service errors off the wire.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "DataApiTypes.h"

namespace tarnwick::client {

// The reply of a successful call. The error text (no host, no final full stop) says what in
// the reply could not be read, e.g. "record 3, column 2: longValue 1e30 does not fit ...".
struct DecodeError {
    std::string what;
};
using DecodeOutcome = std::variant<ExecuteStatementResponse, DecodeError>;

// `readable`: how many bytes from body.data() may be read (for a std::string, its
// capacity()). With 64 bytes to spare beyond the body the reply is parsed where it lies;
// otherwise it is copied first.
DecodeOutcome decodeExecuteStatementReply(std::string_view body, std::size_t readable = 0);

// Strict standard base64 with padding; nullopt when the text is not that.
std::optional<std::string> decodeBase64(std::string_view text);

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
