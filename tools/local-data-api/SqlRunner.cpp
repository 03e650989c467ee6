#include "SqlRunner.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string_view>

#include "client/RequestEncoding.h"

namespace tarnwick::localapi {

namespace {

using nlohmann::json;

constexpr std::size_t kReplyLimit = 1024 * 1024;
// A Field never takes fewer bytes in the reply than two thirds of its text from PostgreSQL
// (bytea: hex text against base64), so raw text past this size can never fit in a reply.
constexpr std::size_t kRawLimit = kReplyLimit * 3 / 2;
constexpr std::size_t kIdlePerDatabase = 8;
const char* const kTooLarge = "Database returned more than the allowed response size limit";

// Built-in type OIDs (fixed in every PostgreSQL database).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kXml = 142,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kInterval = 1186,
    kTimetz = 1266,
    kBit = 1560,
    kNumeric = 1700,
};

// How a value of a type travels in a Field.
enum class Kind { Bool, Long, Double, Blob, Timestamp, TimestampTz, Text, Array };

Kind kindOf(Oid oid, const PgType& type) {
    switch (oid) {
        case kBool:
            return Kind::Bool;
        case kInt2:
        case kInt4:
        case kInt8:
            return Kind::Long;
        case kFloat4:
        case kFloat8:
            return Kind::Double;
        case kBytea:
            return Kind::Blob;
        case kTime:
        case kTimestamp:
            return Kind::Timestamp;
        case kTimestamptz:
            return Kind::TimestampTz;
        default:
            return type.category == 'A' && type.element != 0 ? Kind::Array : Kind::Text;
    }
}

// java.sql.Types code, as the PostgreSQL JDBC driver reports it.
int jdbcType(Oid oid, const PgType& type) {
    switch (oid) {
        case kBool:
        case kBit:
            return -7;  // BIT
        case kBytea:
            return -2;  // BINARY
        case kChar:
        case kBpchar:
            return 1;  // CHAR
        case kName:
        case kText:
        case kVarchar:
            return 12;  // VARCHAR
        case kInt8:
        case kOid:
            return -5;  // BIGINT
        case kInt2:
            return 5;  // SMALLINT
        case kInt4:
            return 4;  // INTEGER
        case kFloat4:
            return 7;  // REAL
        case kFloat8:
        case kMoney:
            return 8;  // DOUBLE
        case kNumeric:
            return 2;  // NUMERIC
        case kDate:
            return 91;
        case kTime:
        case kTimetz:
            return 92;
        case kTimestamp:
        case kTimestamptz:
            return 93;
        case kXml:
            return 2009;  // SQLXML
        default:
            return type.category == 'A' && type.element != 0 ? 2003 : 1111;  // ARRAY : OTHER
    }
}

constexpr int kUnbounded = 2147483647;

int fractionDigits(int typmod) {
    return typmod < 0 ? 6 : typmod;
}

int precisionOf(Oid oid, int typmod) {
    const int fraction = fractionDigits(typmod) > 0 ? fractionDigits(typmod) + 1 : 0;
    switch (oid) {
        case kBool:
            return 1;
        case kInt2:
            return 5;
        case kInt4:
        case kOid:
            return 10;
        case kInt8:
            return 19;
        case kFloat4:
            return 8;
        case kFloat8:
            return 17;
        case kNumeric:
            return typmod < 0 ? 0 : ((typmod - 4) >> 16) & 0xffff;
        case kBpchar:
        case kVarchar:
            return typmod < 0 ? kUnbounded : typmod - 4;
        case kDate:
            return 13;
        case kTime:
            return 8 + fraction;
        case kTimetz:
            return 8 + fraction + 6;
        case kTimestamp:
            return 19 + fraction;
        case kTimestamptz:
            return 19 + fraction + 6;
        default:
            return kUnbounded;
    }
}

int scaleOf(Oid oid, int typmod) {
    switch (oid) {
        case kNumeric:
            return typmod < 0 ? 0 : (typmod - 4) & 0xffff;
        case kFloat4:
            return 8;
        case kFloat8:
            return 17;
        case kTime:
        case kTimetz:
        case kTimestamp:
        case kTimestamptz:
            return fractionDigits(typmod);
        default:
            return 0;
    }
}

bool isSigned(Oid oid) {
    return oid == kInt2 || oid == kInt4 || oid == kInt8 || oid == kFloat4 || oid == kFloat8 ||
           oid == kNumeric || oid == kMoney;
}

bool isCaseSensitive(Oid oid) {
    static const std::set<Oid> insensitive = {
        kOid, kInt2, kInt4, kInt8,   kFloat4,    kFloat8,      kNumeric,  kBool,
        kBit, kDate, kTime, kTimetz, kTimestamp, kTimestamptz, kInterval, kMoney};
    return insensitive.count(oid) == 0;
}

std::string trim(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// libpq writes "FATAL:  message"; the service shows "FATAL: message".
std::string serverText(const char* raw) {
    std::string text = trim(raw ? raw : "");
    const auto severity = text.find("FATAL:");
    if (severity != std::string::npos) {
        text = text.substr(severity);
    }
    for (auto pos = text.find(":  "); pos != std::string::npos; pos = text.find(":  ", pos)) {
        text.erase(pos + 1, 1);
    }
    return text;
}

// PostgreSQL's error in the shape the JDBC driver prints it, followed by the SQLSTATE.
ApiError databaseError(const PGresult* result) {
    const auto field = [&](int code) {
        const char* value = PQresultErrorField(result, code);
        return std::string(value ? value : "");
    };
    std::string primary = field(PG_DIAG_MESSAGE_PRIMARY);
    if (primary.empty()) {
        return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }
    std::string severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
    std::string text = (severity.empty() ? "ERROR" : severity) + ": " + primary;
    if (auto detail = field(PG_DIAG_MESSAGE_DETAIL); !detail.empty()) {
        text += "\n  Detail: " + detail;
    }
    if (auto hint = field(PG_DIAG_MESSAGE_HINT); !hint.empty()) {
        text += "\n  Hint: " + hint;
    }
    if (auto position = field(PG_DIAG_STATEMENT_POSITION); !position.empty()) {
        text += "\n  Position: " + position;
    }
    text += "; SQLState: " + field(PG_DIAG_SQLSTATE);
    return ApiError{400, "DatabaseErrorException", text, json::object()};
}

std::string oidArrayLiteral(const std::vector<Oid>& oids) {
    std::string text = "{";
    for (std::size_t i = 0; i < oids.size(); ++i) {
        text += (i ? "," : "") + std::to_string(oids[i]);
    }
    return text + "}";
}

// Where each column of a result comes from: schema, table, NOT NULL, identity or serial.
const char* const kTableColumnsSql =
    "SELECT a.attrelid, a.attnum, n.nspname, c.relname, a.attnotnull, "
    "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE a.attrelid = ANY($1::oid[]) AND a.attnum > 0";

// The three-column result of a catalogue query, or nothing when it failed.
using Rows = std::vector<std::vector<std::string>>;
Rows catalogQuery(PGconn* pg, const char* sql, const std::string& parameter) {
    const char* values[] = {parameter.c_str()};
    PGresult* result = PQexecParams(pg, sql, 1, nullptr, values, nullptr, nullptr, 0);
    Rows rows;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < PQnfields(result); ++c) {
                row.emplace_back(PQgetvalue(result, r, c));
            }
        }
    }
    PQclear(result);
    return rows;
}

struct Column {
    std::string name;
    Oid type = 0;
    Oid table = 0;
    int tableColumn = 0;
    int typmod = -1;
};

struct TableColumn {
    std::string schema, table;
    bool notNull = false;
    bool autoIncrement = false;
};

std::optional<double> finiteDouble(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::string unescapeBytea(const std::string& text) {
    std::size_t length = 0;
    unsigned char* bytes =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(text.c_str()), &length);
    std::string result(reinterpret_cast<const char*>(bytes), length);
    PQfreemem(bytes);
    return result;
}

std::int64_t toLong(const std::string& text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned min = 0;
        unsigned code = 0;
        if ((*p & 0xE0) == 0xC0) {
            extra = 1, min = 0x80, code = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            extra = 2, min = 0x800, code = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            extra = 3, min = 0x10000, code = *p & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

// Text as a JSON string with the client's own encoder. A UTF8 database only hands over UTF-8;
// other bytes (an SQL_ASCII database) become U+FFFD.
void appendText(std::string& out, std::string_view text) {
    if (isUtf8(text)) {
        client::appendJsonString(out, text);
    } else {
        out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

void appendLong(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// The shortest text that reads back as the same double; whole numbers keep a ".0" so that they
// stay JSON doubles to a reader that tells integers apart.
void appendDouble(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    if (text.find_first_of(".e") == std::string_view::npos) {
        out += ".0";
    }
}

// The JSON value of one item of a scalar kind, as a Field member or an array item holds it.
// Doubles must be finite here; the caller sends other doubles as text.
void appendScalarValue(std::string& out, Kind kind, const std::string& text) {
    switch (kind) {
        case Kind::Bool:
            out += text == "t" ? "true" : "false";
            break;
        case Kind::Long:
            appendLong(out, toLong(text));
            break;
        case Kind::Double:
            appendDouble(out, finiteDouble(text).value_or(0.0));
            break;
        case Kind::Blob:
            appendText(out, pgtext::base64(unescapeBytea(text)));
            break;
        case Kind::Timestamp:
            appendText(out, pgtext::trimTimestamp(text, false));
            break;
        case Kind::TimestampTz:
            appendText(out, pgtext::trimTimestamp(text, true));
            break;
        default:
            appendText(out, text);
            break;
    }
}

// The Field of one value of a scalar kind (arrays are handled by the caller).
void appendScalarField(std::string& out, Kind kind, const std::string& text) {
    const char* member = "stringValue";
    switch (kind) {
        case Kind::Bool:
            member = "booleanValue";
            break;
        case Kind::Long:
            member = "longValue";
            break;
        case Kind::Double:
            // NaN and the infinities have no JSON number: they travel as text.
            if (!finiteDouble(text)) {
                out += "{\"stringValue\":";
                appendText(out, text);
                out += '}';
                return;
            }
            member = "doubleValue";
            break;
        case Kind::Blob:
            member = "blobValue";
            break;
        default:
            break;
    }
    out += "{\"";
    out += member;
    out += "\":";
    appendScalarValue(out, kind, text);
    out += '}';
}

std::optional<ApiError> appendArrayField(std::string& out, const Column& column,
                                         const std::string& text, const PgType& type,
                                         Kind elementKind) {
    bool multidimensional = false;
    auto items = pgtext::parseArray(text, type.delimiter, multidimensional);
    if (multidimensional) {
        return ApiError{400, "UnsupportedResultException",
                        "The result contains the unsupported data type " + type.name +
                            " (multidimensional array) in column " + column.name,
                        json::object()};
    }
    if (!items) {  // not a brace literal (int2vector, oidvector): pass the text on
        out += "{\"stringValue\":";
        appendText(out, text);
        out += '}';
        return std::nullopt;
    }
    const bool allFinite =
        std::all_of(items->begin(), items->end(), [](const std::optional<std::string>& item) {
            return !item || finiteDouble(*item).has_value();
        });
    const char* member = "stringValues";
    if (elementKind == Kind::Bool) {
        member = "booleanValues";
    } else if (elementKind == Kind::Long) {
        member = "longValues";
    } else if (elementKind == Kind::Double && allFinite) {
        member = "doubleValues";
    }
    out += "{\"arrayValue\":{\"";
    out += member;
    out += "\":[";
    bool first = true;
    for (const auto& item : *items) {
        if (!first) {
            out += ',';
        }
        first = false;
        if (!item) {
            out += "null";
        } else if (elementKind == Kind::Double && !allFinite) {
            appendText(out, *item);
        } else {
            appendScalarValue(out, elementKind, *item);
        }
    }
    out += "]}}";
    return std::nullopt;
}

void cancel(PGconn* pg) {
    if (PGcancel* handle = PQgetCancel(pg)) {
        char error[256];
        PQcancel(handle, error, sizeof error);
        PQfreeCancel(handle);
    }
}

// What the results of one statement gave.
struct StatementOutput {
    std::vector<Column> columns;
    bool returnsRows = false;
    std::vector<std::vector<std::optional<std::string>>> rows;
    std::size_t rawSize = 0;  // the rows' text from PostgreSQL, with a little for each value
    bool tooLarge = false;    // the rows passed kRawLimit: they were dropped and the rest cancelled
    bool copy = false;
    std::int64_t updated = 0;
    std::optional<ApiError> sqlError;  // the first error result
};

// Takes the rows of a tuples result (and the columns, from the first one).
void takeRows(StatementOutput& out, const PGresult* result, PGconn* pg) {
    if (!out.returnsRows) {
        out.returnsRows = true;
        for (int c = 0; c < PQnfields(result); ++c) {
            out.columns.push_back(Column{PQfname(result, c), PQftype(result, c),
                                         PQftable(result, c), PQftablecol(result, c),
                                         PQfmod(result, c)});
        }
    }
    for (int r = 0; r < PQntuples(result) && !out.tooLarge; ++r) {
        auto& row = out.rows.emplace_back();
        for (int c = 0; c < PQnfields(result); ++c) {
            out.rawSize += static_cast<std::size_t>(PQgetlength(result, r, c)) + 8;
            if (PQgetisnull(result, r, c)) {
                row.emplace_back();
            } else {
                row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
        if (out.rawSize > kRawLimit) {
            out.tooLarge = true;
            out.rows.clear();
            cancel(pg);
        }
    }
}

void takeResult(StatementOutput& out, PGresult* result, PGconn* pg) {
    switch (PQresultStatus(result)) {
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            takeRows(out, result, pg);
            [[fallthrough]];
        case PGRES_COMMAND_OK: {
            const std::string tag = PQcmdStatus(result);
            for (const char* verb : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
                if (tag.rfind(verb, 0) == 0) {
                    out.updated = std::atoll(PQcmdTuples(result));
                }
            }
            break;
        }
        case PGRES_EMPTY_QUERY:
            break;
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            out.copy = true;
            break;
        default:
            if (!out.sqlError) {
                out.sqlError = databaseError(result);
            }
            break;
    }
}

// How waiting for a statement's results ended.
enum class WaitEnd { Done, Copy, TimedOut, ShuttingDown, PollFailed, ConnectionLost };

// Reads every result of the statement sent on `pg` into `out`, until the last one, a COPY, the
// deadline, or a byte on `wakeFd` (shutdown).
WaitEnd readResults(PGconn* pg, int wakeFd, std::chrono::steady_clock::time_point deadline,
                    StatementOutput& out) {
    pollfd fds[2] = {{PQsocket(pg), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        while (!PQisBusy(pg)) {
            PGresult* result = PQgetResult(pg);
            if (!result) {
                return WaitEnd::Done;
            }
            takeResult(out, result, pg);
            PQclear(result);
            if (out.copy) {
                return WaitEnd::Copy;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) {
            return WaitEnd::PollFailed;
        }
        if (fds[1].revents & POLLIN) {
            return WaitEnd::ShuttingDown;
        }
        if (ready == 0) {
            return WaitEnd::TimedOut;
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(pg)) {
            return WaitEnd::ConnectionLost;
        }
    }
}

// The columnMetadata member: each column's type with, for a table column, its table's facts.
json columnMetadata(PGconn* pg, const std::vector<Column>& columns,
                    const std::map<std::uint32_t, PgType>& types) {
    std::map<std::pair<Oid, int>, TableColumn> tableColumns;
    std::vector<Oid> tables;
    for (const auto& column : columns) {
        if (column.table) {
            tables.push_back(column.table);
        }
    }
    if (!tables.empty()) {
        const Rows found = catalogQuery(pg, kTableColumnsSql, oidArrayLiteral(tables));
        for (const auto& row : found) {
            tableColumns[{static_cast<Oid>(std::stoul(row[0])), std::stoi(row[1])}] =
                TableColumn{row[2], row[3], row[4] == "t", row[5] == "t"};
        }
    }
    json metadata = json::array();
    for (const auto& column : columns) {
        const PgType& type = types.at(column.type);
        const auto found = tableColumns.find({column.table, column.tableColumn});
        const TableColumn* source = found != tableColumns.end() ? &found->second : nullptr;
        const bool isArray = kindOf(column.type, type) == Kind::Array;
        metadata.push_back({
            {"name", column.name},
            {"label", column.name},
            {"typeName", type.name},
            {"type", jdbcType(column.type, type)},
            {"nullable", source && source->notNull ? 0 : 1},
            {"precision", precisionOf(column.type, column.typmod)},
            {"scale", scaleOf(column.type, column.typmod)},
            {"schemaName", source ? source->schema : ""},
            {"tableName", source ? source->table : ""},
            {"isSigned", isSigned(column.type)},
            {"isCaseSensitive", isCaseSensitive(column.type)},
            {"isCurrency", column.type == kMoney},
            {"isAutoIncrement", source && source->autoIncrement},
            {"arrayBaseColumnType", isArray ? jdbcType(type.element, types.at(type.element)) : 0},
        });
    }
    return metadata;
}

// Appends the rows as records (arrays of Fields); the error of an array value that cannot go.
std::optional<ApiError> appendRecords(std::string& text, const StatementOutput& out,
                                      const std::map<std::uint32_t, PgType>& types) {
    std::vector<Kind> kinds;
    std::vector<Kind> elementKinds;
    for (const Column& column : out.columns) {
        const PgType& type = types.at(column.type);
        kinds.push_back(kindOf(column.type, type));
        elementKinds.push_back(kinds.back() == Kind::Array
                                   ? kindOf(type.element, types.at(type.element))
                                   : Kind::Text);
    }
    for (std::size_t r = 0; r < out.rows.size(); ++r) {
        const auto& row = out.rows[r];
        text += r == 0 ? "[" : ",[";
        for (std::size_t c = 0; c < out.columns.size(); ++c) {
            if (c != 0) {
                text += ',';
            }
            if (!row[c]) {
                text += "{\"isNull\":true}";
            } else if (kinds[c] == Kind::Array) {
                if (auto error = appendArrayField(text, out.columns[c], *row[c],
                                                  types.at(out.columns[c].type), elementKinds[c])) {
                    return error;
                }
            } else {
                appendScalarField(text, kinds[c], *row[c]);
            }
        }
        text += ']';
    }
    return std::nullopt;
}

// The reply body of a statement that ran. The reply is written straight into its text, members
// in name order; only the small column metadata goes through a JSON tree.
std::variant<std::string, ApiError> replyText(PGconn* pg, const StatementCall& call,
                                              const StatementOutput& out,
                                              const std::map<std::uint32_t, PgType>& types) {
    std::string text;
    text.reserve(out.rawSize + out.rawSize / 2 + 1024);
    text += '{';
    if (!out.returnsRows) {
        text += "\"generatedFields\":[],\"numberOfRecordsUpdated\":";
        appendLong(text, out.updated);
        text += '}';
        return text;
    }
    if (call.includeResultMetadata) {
        text += "\"columnMetadata\":";
        text += columnMetadata(pg, out.columns, types)
                    .dump(-1, ' ', false, json::error_handler_t::replace);
        text += ',';
    }
    text += "\"numberOfRecordsUpdated\":";
    appendLong(text, out.updated);
    text += ",\"records\":[";
    if (auto error = appendRecords(text, out, types)) {
        return *error;
    }
    text += "]}";
    return text;
}

}  // namespace

struct SqlRunner::Conn {
    std::string database;
    PGconn* pg = nullptr;
    ~Conn() {
        if (pg) {
            PQfinish(pg);
        }
    }
};

SqlRunner::SqlRunner(PgServer server, std::chrono::milliseconds statementTimeout)
    : server_(std::move(server)), statementTimeout_(statementTimeout) {
    if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
}

SqlRunner::~SqlRunner() {
    shutdown();
    std::vector<std::thread> finishing;
    {
        std::lock_guard lock(mutex_);
        finishing.swap(finishing_);
    }
    for (auto& thread : finishing) {
        thread.join();
    }
    idle_.clear();
    for (int fd : wakeFds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SqlRunner::shutdown() {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
        stopping_ = true;
        if (wakeFds_[1] >= 0) {
            [[maybe_unused]] auto written = write(wakeFds_[1], "x", 1);
        }
    }
}

std::variant<SqlRunner::ConnPtr, ApiError> SqlRunner::acquire(const std::string& database) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return ApiError{503, "ServiceUnavailableError", std::nullopt, json::object()};
        }
        auto& idle = idle_[database];
        while (!idle.empty()) {
            ConnPtr conn = std::move(idle.back());
            idle.pop_back();
            if (PQstatus(conn->pg) == CONNECTION_OK) {
                return conn;
            }
        }
    }
    // Fixed session settings make the text of dates, times and floats predictable.
    const char* keys[] = {"host",
                          "port",
                          "user",
                          "dbname",
                          "sslmode",
                          "client_encoding",
                          "options",
                          "application_name",
                          "connect_timeout",
                          nullptr};
    const char* values[] = {server_.host.c_str(),
                            server_.port.c_str(),
                            server_.user.c_str(),
                            database.c_str(),
                            "disable",
                            "UTF8",
                            "-c DateStyle=ISO -c TimeZone=UTC -c IntervalStyle=postgres "
                            "-c bytea_output=hex -c extra_float_digits=1",
                            "local-data-api",
                            "10",
                            nullptr};
    auto conn = std::make_unique<Conn>();
    conn->database = database;
    conn->pg = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn->pg) != CONNECTION_OK) {
        const std::string text = serverText(PQerrorMessage(conn->pg));
        if (text.rfind("FATAL:", 0) == 0) {  // the server answered: unknown database, login
            return badRequest(text);
        }
        return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }
    return conn;
}

void SqlRunner::release(ConnPtr conn) {
    // A connection left inside a transaction (BEGIN) or with changed output settings is closed:
    // the next call must find autocommit and the fixed settings again.
    PGconn* pg = conn->pg;
    const auto parameterIs = [pg](const char* name, const char* expected) {
        const char* value = PQparameterStatus(pg, name);
        return value && std::string(value) == expected;
    };
    if (PQstatus(pg) != CONNECTION_OK || PQtransactionStatus(pg) != PQTRANS_IDLE ||
        !parameterIs("TimeZone", "UTC") || !parameterIs("DateStyle", "ISO, MDY") ||
        !parameterIs("IntervalStyle", "postgres")) {
        return;
    }
    std::lock_guard lock(mutex_);
    auto& idle = idle_[conn->database];
    if (!stopping_ && idle.size() < kIdlePerDatabase) {
        idle.push_back(std::move(conn));
    }
}

void SqlRunner::finishInBackground(ConnPtr conn) {
    std::lock_guard lock(mutex_);
    finishing_.emplace_back([this, owned = std::shared_ptr<Conn>(std::move(conn))]() {
        PGconn* pg = owned->pg;
        pollfd fds[2] = {{PQsocket(pg), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        for (;;) {
            while (!PQisBusy(pg)) {
                PGresult* result = PQgetResult(pg);
                if (!result) {
                    return;
                }
                PQclear(result);
            }
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                cancel(pg);
                return;
            }
            if (!PQconsumeInput(pg)) {
                return;
            }
        }
    });
}

void SqlRunner::storeTypes(const std::string& database, const Rows& rows) {
    std::lock_guard lock(mutex_);
    auto& known = types_[database];
    for (const auto& row : rows) {
        known[static_cast<Oid>(std::stoul(row[0]))] =
            PgType{row[1], static_cast<Oid>(std::stoul(row[2])), row[3].empty() ? 'U' : row[3][0],
                   row[4].empty() ? ',' : row[4][0]};
    }
}

bool SqlRunner::prepare(const std::string& database) {
    auto acquired = acquire(database);
    auto* conn = std::get_if<ConnPtr>(&acquired);
    if (conn == nullptr) {
        return false;
    }
    PGconn* pg = (*conn)->pg;
    // Every type the database has now; types made later are looked up when first seen.
    storeTypes(database, catalogQuery(pg,
                                      "SELECT oid, typname, typelem, typcategory, typdelim "
                                      "FROM pg_type WHERE typnamespace <> $1::oid",
                                      "0"));
    release(std::move(*conn));
    return true;
}

std::map<std::uint32_t, PgType> SqlRunner::typesOf(Conn& conn, std::vector<std::uint32_t> oids) {
    std::vector<Oid> unknown;
    {
        std::lock_guard lock(mutex_);
        auto& known = types_[conn.database];
        for (Oid oid : oids) {
            if (!known.count(oid)) {
                unknown.push_back(oid);
            }
        }
    }
    if (!unknown.empty()) {
        // Each type with its element type, so arrays are complete after one round trip.
        storeTypes(conn.database,
                   catalogQuery(conn.pg,
                                "SELECT t.oid, t.typname, t.typelem, t.typcategory, t.typdelim "
                                "FROM pg_type t WHERE t.oid = ANY($1::oid[]) OR t.oid IN "
                                "(SELECT typelem FROM pg_type WHERE oid = ANY($1::oid[]))",
                                oidArrayLiteral(unknown)));
    }
    std::map<std::uint32_t, PgType> result;
    std::lock_guard lock(mutex_);
    auto& known = types_[conn.database];
    for (Oid oid : oids) {
        auto found = known.find(oid);
        const PgType type = found != known.end() ? found->second : PgType{std::to_string(oid)};
        result[oid] = type;
        if (type.element) {
            auto element = known.find(type.element);
            result[type.element] = element != known.end() ? element->second : PgType{};
        }
    }
    return result;
}

std::variant<SqlRunner::ConnPtr, ApiError> SqlRunner::startStatement(const StatementCall& call) {
    auto acquired = acquire(call.database);
    if (auto* error = std::get_if<ApiError>(&acquired)) {
        return *error;
    }
    ConnPtr conn = std::move(std::get<ConnPtr>(acquired));
    // The extended protocol (zero parameters) refuses several statements in one call.
    if (!PQsendQueryParams(conn->pg, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        // A pooled connection the server has closed: try once on a fresh one.
        acquired = acquire(call.database);
        if (auto* error = std::get_if<ApiError>(&acquired)) {
            return *error;
        }
        conn = std::move(std::get<ConnPtr>(acquired));
        if (!PQsendQueryParams(conn->pg, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                               0)) {
            return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
        }
    }
    return conn;
}

ApiError SqlRunner::timedOut(ConnPtr conn, bool continueAfterTimeout) {
    PGconn* pg = conn->pg;
    const int backend = PQbackendPID(pg);
    if (continueAfterTimeout) {
        finishInBackground(std::move(conn));
    } else {
        cancel(pg);
        // Drain the cancelled statement before the connection goes back to the pool.
        while (PGresult* result = PQgetResult(pg)) {
            PQclear(result);
        }
        release(std::move(conn));
    }
    return ApiError{400, "StatementTimeoutException",
                    "The statement timed out after " +
                        std::to_string(statementTimeout_.count() / 1000) + " seconds",
                    json{{"dbConnectionId", backend}}};
}

std::variant<std::string, ApiError> SqlRunner::execute(const StatementCall& call) {
    auto started = startStatement(call);
    if (auto* error = std::get_if<ApiError>(&started)) {
        return *error;
    }
    ConnPtr conn = std::move(std::get<ConnPtr>(started));
    PGconn* pg = conn->pg;
    PQsetSingleRowMode(pg);

    StatementOutput out;
    const auto deadline = std::chrono::steady_clock::now() + statementTimeout_;
    switch (readResults(pg, wakeFds_[0], deadline, out)) {
        case WaitEnd::Done:
        case WaitEnd::Copy:
            break;
        case WaitEnd::PollFailed:
            return ApiError{500, "InternalServerErrorException", std::nullopt, json::object()};
        case WaitEnd::ShuttingDown:
            cancel(pg);
            return ApiError{503, "ServiceUnavailableError", std::nullopt, json::object()};
        case WaitEnd::TimedOut:
            return timedOut(std::move(conn), call.continueAfterTimeout);
        case WaitEnd::ConnectionLost:
            return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }

    if (out.copy) {  // the connection is left mid-COPY: closing it ends the statement
        return badRequest("COPY to or from the client is not supported by the Data API");
    }
    if (out.tooLarge) {  // checked first: the cancel that stopped the rows also ends in an error
        release(std::move(conn));
        return badRequest(kTooLarge);
    }
    if (out.sqlError) {
        release(std::move(conn));
        return *out.sqlError;
    }

    std::vector<std::uint32_t> oids;
    for (const auto& column : out.columns) {
        oids.push_back(column.type);
    }
    const auto types = typesOf(*conn, oids);
    std::variant<std::string, ApiError> reply = replyText(pg, call, out, types);
    release(std::move(conn));

    if (const auto* text = std::get_if<std::string>(&reply); text && text->size() > kReplyLimit) {
        return badRequest(kTooLarge);
    }
    return reply;
}

namespace pgtext {

std::optional<std::vector<std::optional<std::string>>> parseArray(const std::string& text,
                                                                  char delimiter,
                                                                  bool& multidimensional) {
    multidimensional = false;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '[') {  // "[0:1]={...}": bounds other than 1
        i = text.find('=');
        if (i == std::string::npos) {
            return std::nullopt;
        }
        ++i;
    }
    if (i >= text.size() || text[i] != '{') {
        return std::nullopt;
    }
    ++i;
    std::vector<std::optional<std::string>> items;
    if (i < text.size() && text[i] == '}') {
        return items;
    }
    while (i < text.size()) {
        if (text[i] == '{') {
            multidimensional = true;
            return std::nullopt;
        }
        std::string item;
        if (text[i] == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\' && i + 1 < text.size()) {
                    ++i;
                }
                item += text[i];
            }
            ++i;  // closing quote
            items.emplace_back(std::move(item));
        } else {
            while (i < text.size() && text[i] != delimiter && text[i] != '}') {
                item += text[i++];
            }
            const bool isNull =
                item.size() == 4 && std::equal(item.begin(), item.end(), "NULL",
                                               [](char a, char b) { return std::toupper(a) == b; });
            items.emplace_back(isNull ? std::nullopt : std::optional<std::string>(item));
        }
        if (i < text.size() && text[i] == delimiter) {
            ++i;
        } else if (i < text.size() && text[i] == '}') {
            return items;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string trimTimestamp(const std::string& text, bool dropUtcOffset) {
    const auto colon = text.find(':');
    const std::size_t secondsEnd = colon + 6;  // "HH:MM:SS" ends 6 characters after the colon
    if (colon == std::string::npos || text.size() < secondsEnd) {
        return text;  // "infinity" and friends
    }
    std::string result = text;
    std::size_t end = secondsEnd;
    if (end < result.size() && result[end] == '.') {
        std::size_t digits = end + 1;
        while (digits < result.size() && std::isdigit(static_cast<unsigned char>(result[digits]))) {
            ++digits;
        }
        const std::size_t keep = std::min<std::size_t>(digits, end + 4);
        result.erase(keep, digits - keep);
        end = keep;
    }
    if (dropUtcOffset && result.compare(end, 3, "+00") == 0 &&
        (end + 3 == result.size() || result[end + 3] == ' ')) {
        result.erase(end, 3);
    }
    return result;
}

std::string base64(const std::string& bytes) {
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    if (i < bytes.size()) {
        unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace pgtext

}  // namespace tarnwick::localapi
