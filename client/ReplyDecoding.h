#pragma once

// Reading ExecuteStatement replies off the wire (service errors: ServiceErrorReply.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/DataApiTypes.h"

namespace tarnwick::client {

// The reply of a successful call. The error text (no host, no final full stop) says what in
// the reply could not be read, e.g. "record 3, column 2: longValue 1e30 does not fit ...".
struct DecodeError {
    std::string what;
};
using DecodeOutcome = std::variant<ExecuteStatementResponse, DecodeError>;

// Receives what a reply holds while it is read, so that a caller can build its own values
// straight from the wire without the intermediate records. Calls come in the reply's order;
// columns and records may come in either order. Texts handed over are only valid during the
// call. A reply that fails to decode may have delivered part of its contents first; the caller
// then throws away what it built.
class ReplySink {
public:
    virtual ~ReplySink() = default;

    // The reply's column metadata (called again if the reply repeats the member: the last wins).
    virtual void columns(std::vector<ColumnMetadata> columns) = 0;
    virtual void numberOfRecordsUpdated(std::int64_t count) = 0;

    // The records start; `count` of them follow. Records delivered before are void.
    virtual void beginRecords(std::size_t count) = 0;
    // One record of `fieldCount` fields: exactly that many field calls, then endRecord().
    virtual void beginRecord(std::size_t fieldCount) = 0;
    virtual void endRecord() = 0;

    // One field each, as in Field: `isNullValue` is the value the reply carried.
    virtual void nullField(bool isNullValue) = 0;
    virtual void boolField(bool value) = 0;
    virtual void longField(std::int64_t value) = 0;
    virtual void doubleField(double value) = 0;
    virtual void stringField(std::string_view text) = 0;
    virtual void blobField(std::string_view bytes) = 0;  // decoded from base64
    virtual void arrayField(const ArrayValue& array) = 0;
    virtual void unknownField(std::string_view member) = 0;  // empty: no member at all
};

// `readable`: how many bytes from body.data() may be read (for a std::string, its
// capacity()). With 64 bytes to spare beyond the body the reply is parsed where it lies;
// otherwise it is copied first.
DecodeOutcome decodeExecuteStatementReply(std::string_view body, std::size_t readable = 0);

// The same reading, delivered to `sink` instead of built into records. Nothing: success.
std::optional<DecodeError> decodeExecuteStatementReply(std::string_view body, std::size_t readable,
                                                       ReplySink& sink);

// Delivers records already decoded to a sink, as decoding their reply would have.
void deliverReply(const ExecuteStatementResponse& response, ReplySink& sink);

// Strict standard base64 with padding; nullopt when the text is not that.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace tarnwick::client
