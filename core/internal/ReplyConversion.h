#pragma once

// A reply's columns and fields as the result's columns, rows and cells. Core-internal: it reads
// the client's reply types, and the client layer stays out of core's public headers.

#include <QList>
#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "client/DataApiTypes.h"
#include "core/CellValue.h"
#include "core/QueryColumn.h"
#include "core/QueryRow.h"

namespace tarnwick {

// Column i (from 1) is named by its label if present (even empty), else its name if present,
// else "column_<i>". Every column gets a fresh id.
QList<QueryColumn> makeQueryColumns(const std::vector<client::ColumnMetadata>& meta);
// The record's cells in field order, under a fresh id.
QueryRow makeRow(const std::vector<client::Field>& record);
QList<CellValue> cellValues(const std::vector<client::Field>& record);
// isNull (either value) -> null; bool/long/double/string/blob -> the matching case;
// an array -> other with arrayText; an unknown member -> other with the member's name.
CellValue cellValue(const client::Field& field);
// "longvalues([1, 2, 3])"; texts quoted with backslash escapes, nested arrays as
// "arrayvalues([longvalues([1]), ...])", an item that was null reads "null".
QString arrayText(const client::ArrayValue& array);
// The same, built in `scratch`: a caller that renders many arrays keeps its memory.
QString arrayText(const client::ArrayValue& array, std::string& scratch);
// The same text as UTF-8, left in `scratch` (valid until its next change).
std::string_view arrayTextUtf8(const client::ArrayValue& array, std::string& scratch);

}  // namespace tarnwick
