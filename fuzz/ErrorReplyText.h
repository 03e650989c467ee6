#pragma once

// An HTTP error reply as one text, so that a fuzzer input and a seed file can carry the status,
// the reason phrase, the headers and the body together:
//
//   <status> <reason>\n
//   <header name>: <value>\n      (any number of lines)
//   \n
//   <body>
//
// Any bytes read as some reply: a status that is not a number reads as 0, a missing blank line
// leaves the body empty, a header line without ": " is a name with an empty value.

#include <charconv>
#include <string>
#include <string_view>

#include "client/ServiceErrorReply.h"

namespace tarnwick::fuzz {

struct ErrorReplyText {
    int status = 0;
    std::string reason;
    client::HeaderList headers;
    std::string body;

    static ErrorReplyText parse(std::string_view text) {
        ErrorReplyText reply;
        const auto nextLine = [&text](std::string_view& line) {
            if (text.empty())
                return false;
            const std::size_t end = text.find('\n');
            line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            return true;
        };
        std::string_view line;
        if (!nextLine(line))
            return reply;
        const std::size_t space = line.find(' ');
        const std::string_view digits = line.substr(0, space);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), reply.status).ec !=
            std::errc())
            reply.status = 0;
        if (space != std::string_view::npos)
            reply.reason = line.substr(space + 1);
        while (nextLine(line)) {
            if (line.empty()) {
                reply.body = text;
                break;
            }
            const std::size_t colon = line.find(": ");
            if (colon == std::string_view::npos)
                reply.headers.emplace_back(line, std::string());
            else
                reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        }
        return reply;
    }

    std::string format() const {
        std::string out = std::to_string(status) + ' ' + reason + '\n';
        for (const auto& [name, value] : headers)
            out += name + ": " + value + '\n';
        out += '\n';
        out += body;
        return out;
    }
};

}  // namespace tarnwick::fuzz
