#pragma once

// An error reply of the endpoint: HTTP status, the x-amzn-ErrorType code and an optional message.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tarnwick::localapi {

struct ApiError {
    int status = 400;
    std::string code;
    std::optional<std::string> message;               // absent: the body has no message member
    nlohmann::json extra = nlohmann::json::object();  // further body members (dbConnectionId)
};

// The HTTP status the service uses for an error code; 400 for codes it does not know.
int defaultStatusFor(const std::string& code);

// The JSON body of an error reply.
std::string errorBody(const ApiError& error);

inline ApiError badRequest(std::string message) {
    return ApiError{400, "BadRequestException", std::move(message), nlohmann::json::object()};
}

}  // namespace tarnwick::localapi
