#pragma once

// What a PostgreSQL type becomes in the Data API: how its values travel in a Field, and what the
// column metadata says of it (as the PostgreSQL JDBC driver reports it).

#include <libpq-fe.h>

#include <cstdint>
#include <string>

namespace tarnwick::localapi {

// What PostgreSQL says about a type, read from pg_type once per database.
struct PgType {
    std::string name;
    std::uint32_t element = 0;  // element type of an array type, else 0
    char category = 'U';
    char delimiter = ',';
};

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

Kind kindOf(Oid oid, const PgType& type);
// java.sql.Types code, as the PostgreSQL JDBC driver reports it.
int jdbcType(Oid oid, const PgType& type);
// The precision and scale the metadata gives a column of this type and type modifier.
int precisionOf(Oid oid, int typmod);
int scaleOf(Oid oid, int typmod);
bool isSigned(Oid oid);
bool isCaseSensitive(Oid oid);

}  // namespace tarnwick::localapi
