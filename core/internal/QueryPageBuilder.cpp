#include "core/internal/QueryPageBuilder.h"

#include "core/internal/ReplyConversion.h"

namespace tarnwick {

void QueryPageBuilder::columns(std::vector<client::ColumnMetadata> columns) {
    result.columns = makeQueryColumns(columns);
}

void QueryPageBuilder::numberOfRecordsUpdated(std::int64_t count) {
    recordsUpdated = count;
}

void QueryPageBuilder::beginRecords(std::size_t count) {
    result.rows.clear();
    result.rows.reserve(static_cast<qsizetype>(count));
    cells_ = nullptr;
}

void QueryPageBuilder::beginRecord(std::size_t fieldCount) {
    QueryRow& row = result.rows.emplaceBack();
    row.id = newResultId();
    row.cells.reserve(static_cast<qsizetype>(fieldCount));
    cells_ = &row.cells;
}

void QueryPageBuilder::endRecord() {
    cells_ = nullptr;
}

void QueryPageBuilder::nullField(bool) {
    cells_->emplaceBack();
}

void QueryPageBuilder::boolField(bool value) {
    cells_->append(CellValue::boolean(value));
}

void QueryPageBuilder::longField(std::int64_t value) {
    cells_->append(CellValue::integer(value));
}

void QueryPageBuilder::doubleField(double value) {
    cells_->append(CellValue::real(value));
}

void QueryPageBuilder::stringField(std::string_view text) {
    cells_->append(CellValue::string(texts_.fromUtf8(text)));
}

void QueryPageBuilder::blobField(std::string_view bytes) {
    cells_->append(CellValue::blob(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
}

void QueryPageBuilder::arrayField(const client::ArrayValue& array) {
    cells_->append(CellValue::other(texts_.fromUtf8(arrayTextUtf8(array, scratch_))));
}

void QueryPageBuilder::unknownField(std::string_view member) {
    cells_->append(CellValue::other(texts_.fromUtf8(member)));
}

}  // namespace tarnwick
