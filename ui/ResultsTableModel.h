#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <optional>

#include "core/QueryResult.h"

namespace tarnwick {

// The results grid's data: one QueryResult, a column per result column and a row per result row.
// Column i carries the identifier i in decimal ("0", "1", ...) and the column's name as title.
// A row may hold fewer cells than there are columns; such a cell has no value.
class ResultsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Role {
        // Column identifier (header data): the decimal position of the column.
        ColumnIdentifierRole = Qt::UserRole + 1,
        // bool: the cell is drawn in the secondary text colour (a null or a missing cell).
        SecondaryTextRole,
        // QString: the whole display text of the cell, unshortened (empty for a missing cell).
        FullTextRole,
    };

    // The grid shows a cell on one line, so it never lays out more than this many characters of
    // a value; longer values end in "…". The tool tip keeps at most kToolTipLength characters.
    static constexpr qsizetype kDisplayPrefixLength = 2000;
    static constexpr qsizetype kToolTipLength = 1000;
    static constexpr qsizetype kToolTipLines = 30;

    explicit ResultsTableModel(QObject* parent = nullptr);

    const QueryResult& result() const { return result_; }

    // A new set of columns: resets the model (views rebuild their columns).
    void resetResult(QueryResult result);
    // The same columns with new rows: the columns and their sizes stay, rows are reloaded.
    void reloadRows(QueryResult result);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The cell at a row and column position, or nullptr when the result has none there.
    const CellValue* cellAt(qint64 row, qint64 column) const;
    // The cell for a row and a column identifier; no value for an identifier that is not a
    // decimal integer, or for a position outside the result.
    std::optional<CellValue> cellValue(qint64 row, const std::optional<QString>& identifier) const;

    // Clipboard texts, built from the cells' display texts.
    // One row: its cells in column order, joined by tabs; empty for a row outside the result.
    QString rowText(qint64 row) const;
    // One column: that position of every row, joined by line feeds (missing cells empty).
    QString columnText(qint64 column) const;
    // Several rows in ascending order, joined by line feeds; rows outside the result are empty.
    QString rowsText(QList<int> rows) const;

    // All column names joined by U+0001, then "#" and the column count.
    static QString columnSignature(const QueryResult& result);
    // The decimal column identifier read back: optional sign and ASCII digits within 64 bits.
    static std::optional<qint64> parseIdentifier(const QString& identifier);
    // The text shown on a cell's one line: at most `limit` characters of `text`, line breaks
    // and tabs shown as spaces, "…" appended when the text was cut.
    static QString oneLineText(const QString& text, qsizetype limit = kDisplayPrefixLength);
    // The tool tip for a display text: shortened with "…" past kToolTipLength characters or
    // kToolTipLines lines.
    static QString toolTipText(const QString& text);

private:
    QueryResult result_;
};

}  // namespace tarnwick
