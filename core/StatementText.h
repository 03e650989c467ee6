#pragma once

// The text of a statement as the query service sends it: trimmed of white space and trailing
// semicolons, and, when it returns rows, wrapped so that the database hands back one page.

#include <QLatin1String>
#include <QString>
#include <QtGlobal>

namespace tarnwick {

// What the paging wrapper puts before the statement (ASCII: as many characters as units).
inline constexpr QLatin1String kPagingPrefix("SELECT * FROM (");

// True for every Unicode White_Space character (all of them lie in the Basic Multilingual
// Plane); the white space normalizeStatement trims.
bool isStatementWhiteSpace(char16_t c);

// Trims white space (every Unicode White_Space character) from both ends, then, while the
// text ends in ";", drops that ";" and trims again. Nothing else changes.
QString normalizeStatement(const QString& sql);
// True when the lower-cased text begins with "select", "with", "values" or "table" (a plain
// prefix test, no word boundary). SHOW cannot stand as a subquery, so it is not paged.
bool isPaginatable(const QString& statement);
// The paging wrapper: "SELECT * FROM (" + statement + ") AS _trnwk_page LIMIT " +
// (pageSize + 1) + " OFFSET " + (page * pageSize). When the statement ends inside a "--"
// comment, a line feed goes before ") AS" so that the comment does not swallow it.
QString pagedStatement(const QString& statement, qint64 page, qint64 pageSize);
// True when the text ends inside a "--" comment (PostgreSQL lexing: quoted strings,
// quoted identifiers, dollar quotes and nested block comments are skipped).
bool endsInLineComment(const QString& statement);

}  // namespace tarnwick
