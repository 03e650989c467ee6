// ExecuteStatement reply bodies of any shape, read straight into a result page (what the app
// does on its worker thread) and, for comparison, into records that are then mapped cell by
// cell. Both readings fail alike or give the same page: the same columns, the same cells of the
// same kinds with the same texts to the letter, and the same count of updated records.

#include <QList>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "client/ReplyDecoding.h"
#include "core/internal/QueryPageBuilder.h"
#include "core/internal/ReplyConversion.h"

using namespace tarnwick;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_reply_page: %s\n", what);
    std::abort();
}

bool sameCell(const CellValue& a, const CellValue& b) {
    // Texts compare exactly, code unit by code unit (the cells' own equality is canonical).
    return a.kind() == b.kind() && a.displayText() == b.displayText() &&
           (a.kind() != CellValue::Kind::Blob || a.blobValue() == b.blobValue());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const client::DecodeOutcome records = client::decodeExecuteStatementReply(body);
    QueryPageBuilder page;
    const std::string copy(body);
    const auto pageError = client::decodeExecuteStatementReply(copy, copy.size(), page);

    if (const auto* error = std::get_if<client::DecodeError>(&records)) {
        if (!pageError || pageError->what != error->what)
            fail("the page reading and the records reading disagree on the failure");
        return 0;
    }
    if (pageError)
        fail("the page reading failed where the records reading did not");

    const auto& reply = std::get<client::ExecuteStatementResponse>(records);
    if (page.recordsUpdated != reply.numberOfRecordsUpdated)
        fail("numberOfRecordsUpdated differs");
    if (static_cast<std::size_t>(page.result.rows.size()) != reply.records.size())
        fail("the row counts differ");
    for (std::size_t i = 0; i < reply.records.size(); ++i) {
        const QList<CellValue> expected = cellValues(reply.records[i]);
        const QList<CellValue>& cells = page.result.rows[static_cast<qsizetype>(i)].cells;
        if (cells.size() != expected.size())
            fail("a row's cell count differs");
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (!sameCell(cells[c], expected[c]))
                fail("a cell differs");
        }
    }
    const QList<QueryColumn> columns = makeQueryColumns(reply.columnMetadata);
    if (page.result.columns.size() != columns.size())
        fail("the column counts differ");
    for (qsizetype c = 0; c < columns.size(); ++c) {
        if (page.result.columns[c].name != columns[c].name ||
            page.result.columns[c].typeName != columns[c].typeName)
            fail("a column differs");
    }
    return 0;
}
