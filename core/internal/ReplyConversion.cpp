#include "core/internal/ReplyConversion.h"

#include <QByteArray>
#include <charconv>
#include <cstdint>
#include <optional>
#include <variant>

namespace tarnwick {

namespace {

// The array's text is built as UTF-8 and turned into one QString at the end. Every escaped
// character is ASCII, and the bytes of a multi-byte UTF-8 character are never ASCII, so the
// escaping can work on bytes.

// Appends a text item of an array: quoted, with backslash escapes.
void appendQuotedArrayText(std::string& out, const std::string& utf8) {
    out += '"';
    const auto plain = [](char c) {
        return (c < 0 || c >= 0x20) && c != 0x7F && c != '"' && c != '\\';
    };
    for (size_t at = 0; at < utf8.size();) {
        // Runs that need no escape go over at once.
        size_t end = at;
        while (end < utf8.size() && plain(utf8[end]))
            ++end;
        out.append(utf8, at, end - at);
        if (end == utf8.size())
            break;
        const char c = utf8[end];
        at = end + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {  // another control character
                static constexpr char kHex[] = "0123456789ABCDEF";
                out += "\\u{";
                if (c >= 0x10)
                    out += kHex[c >> 4];
                out += kHex[c & 0xF];
                out += '}';
            }
        }
    }
    out += '"';
}

void appendArrayItem(std::string& out, bool v) {
    out += v ? "true" : "false";
}

void appendArrayItem(std::string& out, std::int64_t v) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    out.append(text, end);
}

void appendArrayItem(std::string& out, double v) {
    char text[kFormattedDoubleMax];
    out.append(text, formatDoubleInto(v, text));
}

void appendArrayItem(std::string& out, const std::string& v) {
    appendQuotedArrayText(out, v);
}

template <typename T>
void appendList(std::string& out, const std::vector<std::optional<T>>& items) {
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        if (items[i])
            appendArrayItem(out, *items[i]);
        else
            out += "null";
    }
    out += ']';
}

// "longvalues([1, 2, 3])".
void appendArrayText(std::string& out, const client::ArrayValue& array) {
    using Kind = client::ArrayValue::Kind;
    switch (array.kind) {
        case Kind::Booleans:
            out += "booleanvalues(";
            appendList(out, array.booleanValues);
            break;
        case Kind::Longs:
            out += "longvalues(";
            appendList(out, array.longValues);
            break;
        case Kind::Doubles:
            out += "doublevalues(";
            appendList(out, array.doubleValues);
            break;
        case Kind::Strings:
            out += "stringvalues(";
            appendList(out, array.stringValues);
            break;
        case Kind::Arrays:
            out += "arrayvalues([";
            for (size_t i = 0; i < array.arrayValues.size(); ++i) {
                if (i > 0)
                    out += ", ";
                appendArrayText(out, array.arrayValues[i]);
            }
            out += ']';
            break;
    }
    out += ')';
}

}  // namespace

QList<QueryColumn> makeQueryColumns(const std::vector<client::ColumnMetadata>& meta) {
    QList<QueryColumn> columns;
    columns.reserve(static_cast<qsizetype>(meta.size()));
    for (size_t i = 0; i < meta.size(); ++i) {
        const auto& m = meta[i];
        QueryColumn column;
        column.id = newResultId();
        if (m.label)
            column.name = QString::fromStdString(*m.label);
        else if (m.name)
            column.name = QString::fromStdString(*m.name);
        else
            column.name = QStringLiteral("column_") + QString::number(i + 1);
        if (m.typeName)
            column.typeName = QString::fromStdString(*m.typeName);
        columns.append(std::move(column));
    }
    return columns;
}

QueryRow makeRow(const std::vector<client::Field>& record) {
    return QueryRow{newResultId(), cellValues(record)};
}

QList<CellValue> cellValues(const std::vector<client::Field>& record) {
    QList<CellValue> cells;
    cells.reserve(static_cast<qsizetype>(record.size()));
    for (const auto& field : record)
        cells.append(cellValue(field));
    return cells;
}

CellValue cellValue(const client::Field& field) {
    struct Visitor {
        CellValue operator()(const client::Field::Null&) const { return CellValue::null(); }
        CellValue operator()(bool v) const { return CellValue::boolean(v); }
        CellValue operator()(std::int64_t v) const { return CellValue::integer(v); }
        CellValue operator()(double v) const { return CellValue::real(v); }
        CellValue operator()(const std::string& v) const {
            return CellValue::string(QString::fromStdString(v));
        }
        CellValue operator()(const client::Field::Blob& v) const {
            return CellValue::blob(
                QByteArray(v.bytes.data(), static_cast<qsizetype>(v.bytes.size())));
        }
        CellValue operator()(const client::ArrayBox& v) const {
            return CellValue::other(arrayText(*v));
        }
        CellValue operator()(const client::Field::Unknown& v) const {
            return CellValue::other(QString::fromStdString(v.member));
        }
    };
    return std::visit(Visitor{}, field.value);
}

QString arrayText(const client::ArrayValue& array) {
    std::string scratch;
    return arrayText(array, scratch);
}

QString arrayText(const client::ArrayValue& array, std::string& scratch) {
    arrayTextUtf8(array, scratch);
    return QString::fromStdString(scratch);
}

std::string_view arrayTextUtf8(const client::ArrayValue& array, std::string& scratch) {
    scratch.clear();
    appendArrayText(scratch, array);
    return scratch;
}

}  // namespace tarnwick
