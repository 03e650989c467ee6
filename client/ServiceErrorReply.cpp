/*
 * Turns an HTTP error reply into a bare error code and an optional message. parseServiceError
 * reads the body once through readErrorBody, which parses it with simdjson only when it starts
 * with '{'. It then picks the code and message from the headers, the parsed members or the status
 * line, in a fixed order of preference. bareErrorCode strips namespace prefixes and colon suffixes
 * from whatever code is found, and excerpt or standardReasonPhrase supply a message when the body
 * is not JSON.
 */
#include "client/ServiceErrorReply.h"

#include <simdjson.h>

#include "client/AsciiText.h"

namespace tarnwick::client {

namespace dom = simdjson::dom;

std::string bareErrorCode(std::string_view code) {
    // The colon is cut before the hash is searched, so a '#' after the colon goes with the tail:
    // "ns#Name:x#y" gives "Name".
    code = ascii::trimmed(code);
    const std::size_t colon = code.find(':');
    if (colon != std::string_view::npos) {
        code = code.substr(0, colon);
    }
    const std::size_t hash = code.rfind('#');
    if (hash != std::string_view::npos) {
        code = code.substr(hash + 1);
    }
    // Again after the cuts: "ns# Name :url" gives "Name", which reads back as itself.
    return std::string(ascii::trimmed(code));
}

std::string_view standardReasonPhrase(int status) {
    switch (status) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Unlisted statuses give an empty phrase, which leaves the message unset when the
            // reply's own reason is empty too.
            return {};
    }
}

namespace {

// Exact comparison, so names must already be lower case; the first match wins.
const std::string* findHeader(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

// A readable excerpt of a non-JSON error body: one line, at most about 300 bytes, cut on a
// UTF-8 character boundary.
std::string excerpt(std::string_view text) {
    text = ascii::trimmed(text);
    constexpr std::size_t kMax = 300;
    bool cut = false;
    if (text.size() > kMax) {
        std::size_t end = kMax;
        // Backs up over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
        // lead byte and no sequence is split.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        text = text.substr(0, end);
        cut = true;
    }
    std::string out;
    out.reserve(text.size() + 3);
    bool lastSpace = false;
    // Each run of newlines, tabs and spaces becomes one space, keeping the excerpt on one line.
    for (char c : text) {
        const bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (space) {
            if (!lastSpace) {
                out.push_back(' ');
            }
        } else {
            out.push_back(c);
        }
        lastSpace = space;
    }
    if (cut) {
        // The ellipsis marks a cut; it takes three bytes in UTF-8, which the +3 in the reserve
        // covers.
        out.append("\u2026");
    }
    return out;
}

struct BodyError {
    bool isJsonObject = false;
    std::optional<std::string> code;
    std::optional<std::string> type;
    std::optional<std::string> message;
};

BodyError readErrorBody(std::string_view body) {
    BodyError out;
    const std::string_view text = ascii::trimmed(body);
    // A body not starting with '{' is not parsed. One that starts so but fails to parse as an
    // object also leaves isJsonObject false, which sends parseServiceError to the excerpt path.
    if (text.empty() || text.front() != '{') {
        return out;
    }
    dom::parser parser;
    dom::element document;
    dom::object root;
    if (parser.parse(text.data(), text.size()).get(document) != simdjson::SUCCESS ||
        document.get_object().get(root) != simdjson::SUCCESS) {
        return out;
    }
    out.isJsonObject = true;
    // The first string value in each group wins, and a non-string value is skipped, so
    // {"code":5,"Code":"X"} gives code X.
    for (dom::key_value_pair member : root) {
        std::optional<std::string>* target = nullptr;
        if (member.key == "code" || member.key == "Code") {
            target = &out.code;
        } else if (member.key == "__type") {
            target = &out.type;
        } else if (member.key == "message" || member.key == "Message" ||
                   member.key == "errorMessage") {
            target = &out.message;
        }
        std::string_view value;
        if (target != nullptr && !target->has_value() &&
            member.value.get_string().get(value) == simdjson::SUCCESS) {
            *target = std::string(value);
        }
    }
    return out;
}

}  // namespace

ServiceErrorInfo parseServiceError(int status, std::string_view reason, const HeaderList& headers,
                                   std::string_view body) {
    ServiceErrorInfo info;
    const BodyError fromBody = readErrorBody(body);

    // A header whose bare form is empty does not count. The search then falls through to the body
    // and, last, to the status digits, so a 418 with no code anywhere gives "418".
    if (const std::string* header = findHeader(headers, "x-amzn-errortype");
        header != nullptr && !bareErrorCode(*header).empty()) {
        info.code = bareErrorCode(*header);
    } else if (fromBody.code && !bareErrorCode(*fromBody.code).empty()) {
        info.code = bareErrorCode(*fromBody.code);
    } else if (fromBody.type && !bareErrorCode(*fromBody.type).empty()) {
        info.code = bareErrorCode(*fromBody.type);
    } else {
        info.code = std::to_string(status);
    }

    // A present header wins even when it is empty. For a JSON object body the message is only what
    // the body gives and may stay unset; the reason phrase is used only for an empty or markup
    // body.
    if (const std::string* header = findHeader(headers, "x-amzn-error-message")) {
        info.message = *header;
    } else if (fromBody.isJsonObject) {
        info.message = fromBody.message;
    } else {
        const std::string_view text = ascii::trimmed(body);
        // A body starting with '<' is taken as markup and not excerpted; the trimmed reason
        // phrase, else the standard one, becomes the message.
        if (text.empty() || text.front() == '<') {
            std::string_view phrase = ascii::trimmed(reason);
            if (phrase.empty()) {
                phrase = standardReasonPhrase(status);
            }
            if (!phrase.empty()) {
                info.message = std::string(phrase);
            }
        } else {
            info.message = excerpt(text);
        }
    }
    return info;
}

}  // namespace tarnwick::client
