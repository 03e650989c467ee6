// The texts of failed calls: fixed texts per error code, throttling and other errors, and
// database positions moved back from the paging wrapper to the text as typed.

#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <ostream>
#include <string>

#include "QtTestSupport.h"
#include "RDSDataServiceTestSupport.h"
#include "client/DataApiTypes.h"
#include "core/StatementText.h"
#include "core/internal/ServiceErrorText.h"

namespace tarnwick {
namespace {

using client::ClientError;
using testing::serviceError;

using testing::utf8;

struct ErrorCase {
    const char* code;
    const char* withMessage;     // text for message "boom"
    const char* withoutMessage;  // text for no message
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.code;
}

class ServiceErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ServiceErrorText, FixedTextThenServiceMessageOrFallback) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(utf8(serviceErrorText(serviceError(c.code, "boom"))), c.withMessage);
    EXPECT_EQ(utf8(serviceErrorText(serviceError(c.code))), c.withoutMessage);
    // A present but empty message counts as present: the text ends after the fixed part.
    const std::string fixed(c.withMessage, std::strlen(c.withMessage) - 4);
    EXPECT_EQ(utf8(serviceErrorText(serviceError(c.code, ""))), fixed);
}

INSTANTIATE_TEST_SUITE_P(
    TableOfKnownCodes, ServiceErrorText,
    ::testing::Values(
        ErrorCase{"BadRequestException", "SQL / request error: boom",
                  "SQL / request error: the statement was rejected by the database."},
        ErrorCase{"AccessDeniedException", "Access denied: boom",
                  "Access denied: the IAM identity lacks rds-data permissions."},
        ErrorCase{"ForbiddenException", "Forbidden: boom",
                  "Forbidden: credentials are invalid or the Data API is not accessible."},
        ErrorCase{"HttpEndpointNotEnabledException",
                  "The RDS Data API (HTTP endpoint) is not enabled on this cluster. boom",
                  "The RDS Data API (HTTP endpoint) is not enabled on this cluster. "},
        ErrorCase{"DatabaseUnavailableException",
                  "Database unavailable \u2014 the cluster may be paused or resuming. boom",
                  "Database unavailable \u2014 the cluster may be paused or resuming. "},
        ErrorCase{"DatabaseErrorException", "Database error: boom", "Database error: "},
        ErrorCase{"SecretsErrorException", "Secrets Manager error: boom",
                  "Secrets Manager error: check the secret ARN and its permissions."},
        ErrorCase{"StatementTimeoutException", "Statement timed out: boom",
                  "Statement timed out: "},
        ErrorCase{"NotFoundException", "Not found: boom",
                  "Not found: check the cluster ARN, secret ARN, or transaction id."}));

TEST(ServiceErrorPositions, MoveBackByTheWrapperAndTheTrimmedStart) {
    struct Case {
        const char* message;
        const char* sql;
        const char* expected;
    };
    // The wrapper's prefix "SELECT * FROM (" is 15 characters.
    const Case cases[] = {
        {"Database error: ERROR: no\n  Position: 22; SQLState: 42703", "select nosuch",
         "Database error: ERROR: no\n  Position: 7; SQLState: 42703"},
        {"ERROR: x\n  Position: 22", "  \t select nosuch;", "ERROR: x\n  Position: 11"},
        // Both ends of the statement as typed, then one past it and inside the prefix.
        {"Position: 16", "select 1", "Position: 1"},
        {"Position: 23", "select 1", "Position: 8"},
        {"Position: 24", "select 1", "Position: 24"},
        {"Position: 24", "select 1 ;", "Position: 9"},
        {"Position: 15", "  select 1", "Position: 15"},
        {"Position: 3", "select 1", "Position: 3"},
        // Every occurrence moves; other numbers and texts stay.
        {"Position: 16 and Position: 17, Line: 30", "select 1",
         "Position: 1 and Position: 2, Line: 30"},
        {"no position here", "select 1", "no position here"},
        {"Position: 99999999999999999999", "select 1", "Position: 99999999999999999999"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(
            utf8(positionsInUserText(QString::fromUtf8(c.message), sql, normalizeStatement(sql))),
            c.expected)
            << c.message << " / " << c.sql;
    }
    // Characters, not UTF-16 units: the emoji is one character of two units.
    const QString sql = QString::fromUcs4(U"select '\U0001F600', nosuch");
    EXPECT_EQ(utf8(positionsInUserText(QStringLiteral("Position: 28"), sql, sql)), "Position: 13");
    EXPECT_EQ(utf8(positionsInUserText(QStringLiteral("Position: 34"), sql, sql)), "Position: 34");
}

TEST(ServiceErrorTextOther, ThrottlingNamesTheTypeAnythingElseKeepsItsDescription) {
    const std::string throttled =
        "Request throttled by AWS \u2014 reduce the rate and retry. (ThrottlingException)";
    EXPECT_EQ(utf8(serviceErrorText(serviceError("ThrottlingException", "slow"))), throttled);
    EXPECT_EQ(utf8(serviceErrorText(serviceError("ThrottlingException"))), throttled);

    ClientError odd = serviceError("SomeOtherError");
    odd.typeName = "RequestTHROTTLED";
    EXPECT_EQ(utf8(serviceErrorText(odd)),
              "Request throttled by AWS \u2014 reduce the rate and retry. (RequestTHROTTLED)");

    // A known code wins over a throttling type name (the first matching row).
    ClientError known = serviceError("BadRequestException", "bad");
    known.typeName = "ThrottledBadRequest";
    EXPECT_EQ(utf8(serviceErrorText(known)), "SQL / request error: bad");

    EXPECT_EQ(utf8(serviceErrorText(serviceError("InternalServerErrorException", "oops"))),
              "The service answered InternalServerErrorException.");

    ClientError transport;
    transport.kind = ClientError::Kind::Transport;
    transport.typeName = "Transport";
    transport.description = "Couldn't connect to 127.0.0.1:1 (connection refused).";
    EXPECT_EQ(utf8(serviceErrorText(transport)), transport.description);

    // Codes are recognised by their exact name.
    EXPECT_EQ(utf8(serviceErrorText(serviceError("badrequestexception", "x"))),
              "The service answered badrequestexception.");
}

}  // namespace
}  // namespace tarnwick
