#pragma once

// Core-internal: a sink for the client's reply reader, so the client layer shows through; only
// the query service (and core's own tests, benchmarks and fuzzers) use it.

#include <QList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/ReplyDecoding.h"
#include "core/QueryResult.h"
#include "core/TextArena.h"

namespace tarnwick {

// Builds a result's columns and rows while the client reads the reply, on the worker thread
// that runs the call, so that the GUI thread receives a finished result. Cells follow the
// Field-to-cell rules of cellValue (core/internal/ReplyConversion.h); every row and column gets a
// fresh id.
class QueryPageBuilder final : public client::ReplySink {
public:
    QueryResult result;
    qint64 recordsUpdated = 0;

    void columns(std::vector<client::ColumnMetadata> columns) override;
    void numberOfRecordsUpdated(std::int64_t count) override;
    void beginRecords(std::size_t count) override;
    void beginRecord(std::size_t fieldCount) override;
    void endRecord() override;
    void nullField(bool isNullValue) override;
    void boolField(bool value) override;
    void longField(std::int64_t value) override;
    void doubleField(double value) override;
    void stringField(std::string_view text) override;
    void blobField(std::string_view bytes) override;
    void arrayField(const client::ArrayValue& array) override;
    void unknownField(std::string_view member) override;

private:
    QList<CellValue>* cells_ = nullptr;
    std::string scratch_;  // array texts are built here
    TextArena texts_;
};

}  // namespace tarnwick
