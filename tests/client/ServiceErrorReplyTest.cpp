// The code and message of service error replies, as the AWS SDKs read them.

#include <gtest/gtest.h>

#include "client/ServiceErrorReply.h"

using namespace tarnwick::client;

// Precedence for the code is the x-amzn-errortype header, then "code" or "Code", then "__type". A
// namespace before '#' and a suffix after ':' are dropped, and the status number is used when
// nothing names a code. For the message, the x-amzn-error-message header wins over the body, which
// may use "message", "Message" or "errorMessage". Non-JSON bodies fall back to the reason phrase,
// or to the standard phrase when the reason is empty, and plain text is trimmed with its line
// breaks collapsed.
TEST(ServiceErrors, CodeAndMessage) {
    const struct {
        const char* name;
        int status;
        const char* reason;
        HeaderList headers;
        const char* body;
        const char* code;
        std::optional<std::string> message;
    } cases[] = {
        {"header code with URL",
         400,
         "Bad Request",
         {{"x-amzn-errortype", "BadRequestException:http://internal.amazon.com/coral/"}},
         R"({"message":"syntax error at or near \"SELEC\""})",
         "BadRequestException",
         "syntax error at or near \"SELEC\""},
        {"header beats body",
         400,
         "",
         {{"x-amzn-errortype", "A"}},
         R"({"code":"B","__type":"C"})",
         "A",
         std::nullopt},
        {"code beats __type", 400, "", {}, R"({"__type":"C","code":"B"})", "B", std::nullopt},
        {"Code", 400, "", {}, R"({"Code":"B","Message":"m"})", "B", "m"},
        {"__type with namespace",
         400,
         "",
         {},
         R"({"__type":"com.amazon.rdsdataservice#DatabaseResumingException","message":"wait"})",
         "DatabaseResumingException",
         "wait"},
        {"__type with namespace and URL",
         400,
         "",
         {},
         R"({"__type":"aws.protocoltests#NotFoundException:http://x.y/z#q"})",
         "NotFoundException",
         std::nullopt},
        {"errorMessage", 403, "", {}, R"({"errorMessage":"denied"})", "403", "denied"},
        {"message header beats body",
         400,
         "",
         {{"x-amzn-error-message", "from header"}},
         R"({"message":"from body"})",
         "400",
         "from header"},
        {"JSON without code or message",
         500,
         "Internal Server Error",
         {},
         "{}",
         "500",
         std::nullopt},
        {"empty 5xx body", 503, "Service Unavailable", {}, "", "503", "Service Unavailable"},
        {"HTML 5xx body", 502, "", {}, "<html><body>Bad</body></html>", "502", "Bad Gateway"},
        {"HTML with header code",
         504,
         "Gateway Time-out",
         {{"x-amzn-errortype", "GatewayTimeout"}},
         "<html/>",
         "GatewayTimeout",
         "Gateway Time-out"},
        {"plain text body",
         400,
         "Bad Request",
         {},
         "  Something\r\nwent wrong  ",
         "400",
         "Something went wrong"},
        {"JSON that is not an object", 400, "Bad Request", {}, "\"oops\"", "400", "\"oops\""},
    };
    // Each row is checked for both code and message. A nullopt message means no message is
    // reported at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ServiceErrorInfo info = parseServiceError(c.status, c.reason, c.headers, c.body);
        EXPECT_EQ(info.code, c.code);
        EXPECT_EQ(info.message, c.message);
    }
}

// The body is 2000 bytes of a two-byte character. The message must be shortened below 320 bytes
// and end in the three-byte ellipsis. An even length before the ellipsis shows the cut fell
// between characters.
TEST(ServiceErrors, LongTextBodiesAreShortenedOnACharacterBoundary) {
    std::string body;
    while (body.size() < 2000) {
        body += "\u00e9";
    }
    const ServiceErrorInfo info = parseServiceError(400, "", {}, body);
    ASSERT_TRUE(info.message.has_value());
    EXPECT_LT(info.message->size(), 320u);
    EXPECT_EQ(info.message->substr(info.message->size() - 3), "\u2026");
    EXPECT_EQ(info.message->substr(0, 2), "\u00e9");
    EXPECT_EQ((info.message->size() - 3) % 2, 0u) << "cut inside a character";
}

// The code is cut at the first ':' and then taken after the last '#'. So
// "a.b#c#ThrottlingException:x#y" gives ThrottlingException, because the '#' after ':' is already
// gone.
TEST(ServiceErrors, BareCode) {
    EXPECT_EQ(bareErrorCode("DatabaseErrorException:http://internal.amazon.com/coral/"),
              "DatabaseErrorException");
    EXPECT_EQ(bareErrorCode("com.amazon.rdsdataservice#DatabaseResumingException"),
              "DatabaseResumingException");
    EXPECT_EQ(bareErrorCode("a.b#c#ThrottlingException:x#y"), "ThrottlingException");
    EXPECT_EQ(bareErrorCode("  Plain  "), "Plain");
    // Spaces around the separators are not part of the name, so a bare code stays as it is
    // when read again.
    EXPECT_EQ(bareErrorCode("com.amazon# BadRequestException :http://x"), "BadRequestException");
    EXPECT_EQ(bareErrorCode("ns#\tThrottlingException"), "ThrottlingException");
    // When only separator and spaces remain, the result is empty rather than an error.
    EXPECT_EQ(bareErrorCode("#  "), "");
}
