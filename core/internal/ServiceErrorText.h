#pragma once

// The text a user sees when a call of the query service fails. Core-internal: it reads the
// client's error, and the client layer stays out of core's public headers.

#include <QString>

#include "client/DataApiTypes.h"

namespace tarnwick {

// The user text for a failed call: a fixed text per known error code, followed by the
// service's message or a fallback; throttling errors name their type; anything else keeps
// the client's own description.
QString serviceErrorText(const client::ClientError& error);

// The database counts the positions in its messages ("Position: 30") in the text it was
// sent. For a statement sent inside the paging wrapper that text is the wrapper's prefix
// plus `statement` (`sql` normalised), so each position is moved back to the same place in
// `sql`, the text as the user typed it: less the prefix, plus the white space trimmed from
// its start. Positions count characters (Unicode code points), as PostgreSQL does. A
// position that would not land inside `sql` stays as it is.
QString positionsInUserText(const QString& message, const QString& sql, const QString& statement);

}  // namespace tarnwick
