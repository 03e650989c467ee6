// Error replies of any shape: reading one never crashes, always yields a code, and the code is
// already bare (reading it again as a code changes nothing). A message taken from a plain-text
// body is one line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ErrorReplyText.h"
#include "client/ServiceErrorReply.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto reply =
        fuzz::ErrorReplyText::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const client::ServiceErrorInfo info =
        client::parseServiceError(reply.status, reply.reason, reply.headers, reply.body);

    if (info.code.empty())
        std::abort();
    if (client::bareErrorCode(info.code) != info.code)
        std::abort();

    // A body that is neither empty, nor HTML, nor (perhaps) JSON gives the message as an
    // excerpt of itself, which must be one line.
    bool messageHeader = false;
    for (const auto& header : reply.headers)
        messageHeader = messageHeader || header.first == "x-amzn-error-message";
    const std::size_t start = reply.body.find_first_not_of(" \t\r\n");
    const bool excerpt = !messageHeader && start != std::string::npos && reply.body[start] != '<' &&
                         reply.body[start] != '{';
    if (excerpt && (!info.message || info.message->find_first_of("\r\n") != std::string::npos))
        std::abort();
    return 0;
}
