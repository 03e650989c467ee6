#pragma once

// The ExecuteStatement request, reply and errors as plain values (no Qt).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarnwick::client {

// Members left unset are not sent.
struct ExecuteStatementRequest {
    std::optional<std::string> resourceArn;
    std::optional<std::string> secretArn;
    std::optional<std::string> database;
    std::optional<std::string> sql;
    std::optional<bool> includeResultMetadata;
    std::optional<bool> continueAfterTimeout;
};

struct ArrayValue {
    enum class Kind { Booleans, Longs, Doubles, Strings, Arrays };
    Kind kind = Kind::Longs;
    // Exactly the vector of `kind` is filled; items that were JSON null are empty optionals.
    std::vector<std::optional<bool>> booleanValues;
    std::vector<std::optional<std::int64_t>> longValues;
    std::vector<std::optional<double>> doubleValues;
    std::vector<std::optional<std::string>> stringValues;
    std::vector<ArrayValue> arrayValues;
};

// The null case of a Field. Defined outside Field so that Field itself is default-constructible
// (a nested class's member initializer is not usable before the enclosing class is complete).
struct FieldNull {
    bool isNull = true;  // the value the reply carried; either way the field is null
};

// An array held out of line with value semantics (copies copy the array), so that the common
// scalar Fields of a record stay small. An empty box (default-made or moved from) holds no
// allocation and reads as an empty array; writing through it gives it one.
class ArrayBox {
public:
    ArrayBox() = default;
    // Implicit, so that an array converts to a Field as it is.
    ArrayBox(ArrayValue array) : array_(std::make_unique<ArrayValue>(std::move(array))) {}
    ArrayBox(const ArrayBox& other)
        : array_(other.array_ ? std::make_unique<ArrayValue>(*other.array_) : nullptr) {}
    ArrayBox(ArrayBox&&) noexcept = default;
    ArrayBox& operator=(const ArrayBox& other) {
        if (!other.array_) {
            array_.reset();
        } else if (array_) {
            *array_ = *other.array_;
        } else {
            array_ = std::make_unique<ArrayValue>(*other.array_);
        }
        return *this;
    }
    ArrayBox& operator=(ArrayBox&&) noexcept = default;

    ArrayValue& operator*() { return writable(); }
    const ArrayValue& operator*() const { return array_ ? *array_ : empty(); }
    ArrayValue* operator->() { return &writable(); }
    const ArrayValue* operator->() const { return array_ ? array_.get() : &empty(); }

private:
    static const ArrayValue& empty() {
        static const ArrayValue value;
        return value;
    }
    ArrayValue& writable() {
        if (!array_) {
            array_ = std::make_unique<ArrayValue>();
        }
        return *array_;
    }

    std::unique_ptr<ArrayValue> array_;  // null: an empty array
};

// One Field union of a record.
struct Field {
    using Null = FieldNull;
    struct Blob {
        std::string bytes;  // decoded from base64
    };
    struct Unknown {
        std::string member;  // name of a member the client does not model; empty: none at all
    };
    std::variant<Null, bool, std::int64_t, double, std::string, Blob, ArrayBox, Unknown> value;
};

struct ColumnMetadata {
    std::optional<std::string> label;
    std::optional<std::string> name;
    std::optional<std::string> typeName;
};

struct ExecuteStatementResponse {
    std::vector<std::vector<Field>> records;     // absent or null: empty
    std::vector<ColumnMetadata> columnMetadata;  // absent or null: empty
    std::int64_t numberOfRecordsUpdated = 0;     // absent or null: 0
};

// A failed call. `description` is a finished sentence a user can act on.
struct ClientError {
    enum class Kind {
        Service,    // the service answered with an error (code set)
        Transport,  // DNS, connect, TLS, reset, bad endpoint
        Timeout,    // connect or read time-out
        Decode,     // the reply could not be read
    };
    Kind kind = Kind::Transport;
    std::string code;                    // bare error code, e.g. "BadRequestException"
    std::optional<std::string> message;  // the service's own message, when it sent one
    std::string typeName;  // the error's type name as reported (code for service errors)
    int httpStatus = 0;    // 0 when no HTTP reply was read
    std::string description;
};

using ExecuteStatementOutcome = std::variant<ExecuteStatementResponse, ClientError>;

}  // namespace tarnwick::client
