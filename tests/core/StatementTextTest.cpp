// Statement text: normalising, which statements are paged, the paging wrapper and the lexer
// that finds a trailing line comment.

#include <gtest/gtest.h>

#include <QString>
#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

#include "QtTestSupport.h"
#include "core/StatementText.h"

namespace tarnwick {
namespace {

using testing::utf8;

// One normalising case: the raw statement and the text expected back.
struct TextCase {
    const char* input;
    const char* expected;
};

// A test-name-safe label of a statement: letters and digits stay, a space becomes "_", any
// other byte its hex code after a ".".
std::string label(std::string_view text) {
    // Each other byte is written as two hex digits, high nibble first, so ";" (0x3B) gives ".3B".
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // The c < 0x80 test sends every byte of a multi-byte UTF-8 character to the hex branch, so
        // the label stays ASCII whatever the locale treats as alphanumeric.
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '_';
        } else {
            out += '.';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    // An empty statement would print as nothing, so it is labelled "empty" instead.
    return out.empty() ? "empty" : out;
}

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << label(c.input);
}

// --- Normalised statement ----------------------------------------------------------------------

class ServiceNormalize : public ::testing::TestWithParam<TextCase> {};

// normalizeStatement trims Unicode white space at both ends, then strips trailing semicolons and
// the white space between them. It does not lex the text, so the ";" after "-- done" is removed
// although it lies in a comment. Semicolons inside the statement or in quotes stay.
TEST_P(ServiceNormalize, TrimsWhiteSpaceAndTrailingSemicolons) {
    EXPECT_EQ(utf8(normalizeStatement(QString::fromUtf8(GetParam().input))), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceNormalize,
    ::testing::Values(TextCase{"  select 1 ; ;\n", "select 1"}, TextCase{" ; ;  ;", ""},
                      TextCase{";", ""}, TextCase{"", ""}, TextCase{" \t\r\n\v\f", ""},
                      // no-break, em and ideographic spaces, line and paragraph separators, NEL
                      TextCase{"\u00A0\u2003select 1\u3000;\u2028\u2029\u0085", "select 1"},
                      TextCase{"select 1; select 2;", "select 1; select 2"},
                      TextCase{"-- note\nSELECT 1;", "-- note\nSELECT 1"},
                      TextCase{"select ';'", "select ';'"},
                      TextCase{"select 1 -- done;", "select 1 -- done"},
                      // zero-width space is not white space
                      TextCase{"\u200Bselect 1", "\u200Bselect 1"},
                      TextCase{"\tSELECT\n  *\nFROM t;\n\n", "SELECT\n  *\nFROM t"}));

// --- Paging ------------------------------------------------------------------------------------

TEST(ServicePaginatable, LowerCasedPrefixWithoutWordBoundary) {
    // A statement is paged when its lower-cased start is select, with, values or table, with no
    // word boundary needed, so "selectx" and "TABLEAU" count. A leading space, comment or
    // parenthesis prevents the match, so only normalised text is recognised.
    for (const char* yes : {"select 1", "SELECT 1", "With x as (select 1) select * from x",
                            "VALUES (1)", "table t", "selectx", "TABLEAU", "Select\n*"}) {
        EXPECT_TRUE(isPaginatable(QString::fromUtf8(yes))) << yes;
    }
    for (const char* no :
         {"show search_path", "SHOW ALL", "update t set a = 1", "-- c\nselect 1", "(select 1)",
          " select 1", "explain select 1", "insert into t select 1", "", "sel"}) {
        EXPECT_FALSE(isPaginatable(QString::fromUtf8(no))) << no;
    }
}

// The statement becomes a derived table. LIMIT is one more than the page size (200 gives 201), and
// OFFSET is page times size (page 2 of 200 gives 400).
TEST(ServicePagedStatement, WrapsWithLimitOfOneMoreAndOffsetOfWholePages) {
    EXPECT_EQ(utf8(pagedStatement(QStringLiteral("select * from t"), 0, 200)),
              "SELECT * FROM (select * from t) AS _trnwk_page LIMIT 201 OFFSET 0");
    EXPECT_EQ(utf8(pagedStatement(QStringLiteral("select * from t"), 2, 200)),
              "SELECT * FROM (select * from t) AS _trnwk_page LIMIT 201 OFFSET 400");
    // Line breaks inside the statement are kept verbatim.
    EXPECT_EQ(utf8(pagedStatement(QStringLiteral("values (1)\n, (2)"), 7, 10)),
              "SELECT * FROM (values (1)\n, (2)) AS _trnwk_page LIMIT 11 OFFSET 70");
}

TEST(ServicePagedStatement, LineFeedKeepsATrailingCommentFromSwallowingTheWrapper) {
    // A statement that ends in a line comment gets a line feed before the closing parenthesis.
    // Without it, the comment would swallow ") AS _trnwk_page LIMIT ...".
    EXPECT_EQ(utf8(pagedStatement(QStringLiteral("select 1 -- one"), 0, 10)),
              "SELECT * FROM (select 1 -- one\n) AS _trnwk_page LIMIT 11 OFFSET 0");
    // A "--" that is not a comment leaves the wrapper as it is.
    EXPECT_EQ(utf8(pagedStatement(QStringLiteral("select '--'"), 0, 10)),
              "SELECT * FROM (select '--') AS _trnwk_page LIMIT 11 OFFSET 0");
}

struct CommentCase {
    const char* sql;
    bool endsInComment;
};

void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << label(c.sql);
}

class ServiceLineComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ServiceLineComment, FollowsPostgresLexing) {
    EXPECT_EQ(endsInLineComment(QString::fromUtf8(GetParam().sql)), GetParam().endsInComment);
}

// Quotes with doubled quotes, quoted identifiers, dollar quotes with matching tags and nested
// block comments all hide "--". Backslash escapes only in E strings, so 'a\' ends at its second
// quote. A comment ended by \r does not reach the end, $1 and a$b are not dollar quotes, and "- -"
// is not a comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceLineComment,
    ::testing::Values(
        CommentCase{"select 1 -- one", true}, CommentCase{"select 1--", true},
        CommentCase{"-- only a comment", true}, CommentCase{"select 1 -- one\nfrom t", false},
        CommentCase{"select 1 -- one\r", false}, CommentCase{"select 1", false},
        CommentCase{"select '--'", false}, CommentCase{"select 'it''s' -- c", true},
        CommentCase{"select 'it''s -- c'", false}, CommentCase{"select \"a--b\"", false},
        CommentCase{"select \"a\"\"--\"", false}, CommentCase{"select $$ -- $$", false},
        CommentCase{"select $q$ $$ -- $q$", false}, CommentCase{"select $q$ x $q$ -- c", true},
        CommentCase{"select $1 -- c", true}, CommentCase{"select a$b -- c", true},
        CommentCase{"select /* -- */ 1", false}, CommentCase{"select /* /* */ -- */ 1", false},
        CommentCase{"select /* a */ 1 -- c", true}, CommentCase{"select 'a\\' -- c", true},
        CommentCase{"select E'a\\' -- c'", false}, CommentCase{"select e'a\\'' -- c", true},
        CommentCase{"select date'2020-01-01' -- c", true}, CommentCase{"select some'x' -- c", true},
        CommentCase{"select 1 - - 1", false}));

}  // namespace
}  // namespace tarnwick
