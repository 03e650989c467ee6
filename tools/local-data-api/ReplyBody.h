#pragma once

// The ExecuteStatement reply body of a statement's results: each value as a Field union, the
// column metadata, the records updated. The body is written straight into its text, members in
// name order; only the small column metadata goes through a JSON tree.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ApiError.h"
#include "ColumnTypes.h"

namespace tarnwick::localapi {

// One column of a result, as libpq describes it.
struct Column {
    std::string name;
    Oid type = 0;
    Oid table = 0;
    int tableColumn = 0;
    int typmod = -1;
};

// What the catalogue says of a column that comes from a table.
struct TableColumn {
    std::string schema, table;
    bool notNull = false;
    bool autoIncrement = false;
};

// The table facts of result columns, by table OID and column number.
using TableColumns = std::map<std::pair<Oid, int>, TableColumn>;

// Every type a result names, with the element types of its array types.
using TypeMap = std::map<std::uint32_t, PgType>;

// What a statement that ran gave.
struct ResultRows {
    std::vector<Column> columns;
    bool returnsRows = false;
    std::vector<std::vector<std::optional<std::string>>> rows;  // nullopt: NULL
    std::size_t rawSize = 0;  // the rows' text from PostgreSQL, with a little for each value
    std::int64_t updated = 0;
};

// The reply body, with the columnMetadata member when `sources` is given (the call asked for
// result metadata); the error of an array value that cannot go.
std::variant<std::string, ApiError> replyBody(const ResultRows& result, const TypeMap& types,
                                              const TableColumns* sources);

// Helpers with no connection, kept visible for the tests of the value mapping.
namespace pgtext {
// Items of a one-dimensional array literal; nullopt items are NULL. Sets multidimensional
// (and returns nothing) when an item is itself an array.
std::optional<std::vector<std::optional<std::string>>> parseArray(const std::string& text,
                                                                  char delimiter,
                                                                  bool& multidimensional);
// "2024-01-02 03:04:05.123456" -> at most three fractional digits; a "+00" offset is dropped.
std::string trimTimestamp(const std::string& text, bool dropUtcOffset);
std::string base64(const std::string& bytes);
}  // namespace pgtext

}  // namespace tarnwick::localapi
