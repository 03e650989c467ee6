/*
 * Maps a PostgreSQL type OID, with its pg_type entry and type modifier, onto the Data API's value
 * kind and onto the column metadata figures: JDBC type code, precision, scale, signedness and case
 * sensitivity. Built-in OIDs are matched directly; any other OID falls back on its pg_type entry,
 * where category 'A' with a nonzero element type marks an array.
 */
#include "ColumnTypes.h"

#include <set>

namespace tarnwick::localapi {

namespace {

// No modifier (typmod -1) means the default of six fractional-second digits; otherwise the
// modifier is the digit count itself, so time(3) gives 3.
int fractionDigits(int typmod) {
    return typmod < 0 ? 6 : typmod;
}

}  // namespace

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
            // Every type not listed travels as text unless pg_type marks it an array that has an
            // element type.
            return type.category == 'A' && type.element != 0 ? Kind::Array : Kind::Text;
    }
}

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

// INT_MAX, reported as the precision of types with no length limit.
constexpr int kUnbounded = 2147483647;

int precisionOf(Oid oid, int typmod) {
    // Fraction digits plus one for the decimal point, and nothing when there are zero digits; with
    // no modifier this is 6 + 1 = 7.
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
            // A numeric typmod is ((precision << 16) | scale) + 4: numeric(10,2) has 655366, and
            // (655366 - 4) >> 16 gives 10.
            return typmod < 0 ? 0 : ((typmod - 4) >> 16) & 0xffff;
        case kBpchar:
        case kVarchar:
            // The modifier includes a 4-byte allowance: varchar(20) has typmod 24 and reports 20.
            return typmod < 0 ? kUnbounded : typmod - 4;
        case kDate:
            return 13;
        case kTime:
            return 8 + fraction;
        case kTimetz:
            return 8 + fraction + 6;
        case kTimestamp:
            // 19 characters for date and time of day plus the fraction: a plain timestamp gives 19
            // + 7 = 26, timestamp(0) gives 19; the zoned forms add 6 for the offset.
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
            // The low 16 bits after removing the 4: numeric(10,2) gives scale 2.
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

}  // namespace tarnwick::localapi
