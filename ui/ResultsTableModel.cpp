/*
 * Holds one QueryResult and serves it to views as a flat table model. rowCount and columnCount
 * clamp the result's sizes to int, and data, headerData and the clipboard helpers reach cells
 * through cellAt, which turns any position outside a row's own cells into nullptr instead of an
 * error. resetResult swaps the whole result under a model reset, while reloadRows keeps the
 * columns and reports only the row difference, so views keep their column layout. Display and
 * tool-tip texts are shortened here through safeCut, so no surrogate pair is ever split.
 */
#include "ui/ResultsTableModel.h"

#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <limits>

#include "core/DecimalInteger.h"
#include "ui/platform/PlainText.h"
#include "ui/platform/SystemColors.h"

namespace tarnwick {

namespace {

// Cuts at `limit` code units without splitting a surrogate pair.
qsizetype safeCut(const QString& text, qsizetype limit) {
    // A limit at or past the end keeps the whole text; for example, a limit of 2000 on a
    // 12-character text gives 12.
    if (limit >= text.size())
        return text.size();
    // If the last kept unit would be the high half of a pair, the cut moves back one so the pair
    // is dropped whole: a limit of 5 with a high surrogate at index 4 gives 4.
    if (limit > 0 && text.at(limit - 1).isHighSurrogate())
        --limit;
    return limit;
}

const QString kEllipsis = QStringLiteral("\u2026");

}  // namespace

ResultsTableModel::ResultsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultsTableModel::resetResult(QueryResult result) {
    beginResetModel();
    result_ = std::move(result);
    endResetModel();
}

void ResultsTableModel::reloadRows(QueryResult result) {
    // Only the column count is compared; a different count means new columns, so views must
    // rebuild them through a full reset.
    if (result.columns.size() != result_.columns.size()) {
        resetResult(std::move(result));
        return;
    }
    const int oldCount = rowCount();
    // A QueryResult may hold more rows than an int model can report, so the count is clamped the
    // same way as in rowCount.
    const int newCount = static_cast<int>(std::min<qsizetype>(result.rows.size(), INT_MAX));
    if (newCount < oldCount) {
        // The new result is stored between begin and end so views see the count change exactly
        // once: reloading 10 rows with 4 removes rows 4 to 9.
        beginRemoveRows({}, newCount, oldCount - 1);
        result_ = std::move(result);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows({}, oldCount, newCount - 1);
        result_ = std::move(result);
        endInsertRows();
    } else {
        result_ = std::move(result);
    }
    // Rows present both before and after may hold new values, so they are reported as changed; in
    // the 10-to-4 case that is rows 0 to 3 across every column.
    const int kept = std::min(oldCount, newCount);
    if (kept > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(kept - 1, columnCount() - 1));
}

int ResultsTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::min<qsizetype>(result_.rows.size(), INT_MAX));
}

int ResultsTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return static_cast<int>(std::min<qsizetype>(result_.columns.size(), INT_MAX));
}

const CellValue* ResultsTableModel::cellAt(qint64 row, qint64 column) const {
    // The column is checked against the row's own cell list, not columnCount, because a row may be
    // shorter than the column list.
    if (row < 0 || row >= result_.rows.size())
        return nullptr;
    const QList<CellValue>& cells = result_.rows.at(row).cells;
    if (column < 0 || column >= cells.size())
        return nullptr;
    return &cells.at(column);
}

std::optional<CellValue> ResultsTableModel::cellValue(
    qint64 row, const std::optional<QString>& identifier) const {
    if (!identifier)
        return std::nullopt;
    // The identifier is the decimal text from ColumnIdentifierRole, so "2" reads back as column 2;
    // text that does not parse gives no value.
    const std::optional<qint64> column = parseIdentifier(*identifier);
    if (!column)
        return std::nullopt;
    if (const CellValue* cell = cellAt(row, *column))
        return *cell;
    return std::nullopt;
}

QVariant ResultsTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A missing cell (nullptr) is drawn like a null value: empty text, secondary colour, and
    // SecondaryTextRole true.
    const CellValue* cell = cellAt(index.row(), index.column());
    switch (role) {
        case Qt::DisplayRole:
            return cell ? oneLineText(cell->displayText()) : QString();
        case Qt::ToolTipRole:
            return cell ? QVariant(toolTipText(cell->displayText())) : QVariant();
        case Qt::ForegroundRole:
            // Only null and missing cells get a colour; the empty variant leaves every other cell
            // to the view's default text colour.
            if (!cell || cell->isNull())
                return platform::labelShade(platform::SystemColor::SecondaryLabel,
                                            QGuiApplication::palette().color(QPalette::Text));
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
        case SecondaryTextRole:
            return !cell || cell->isNull();
        case FullTextRole:
            return cell ? cell->displayText() : QString();
        default:
            return {};
    }
}

QVariant ResultsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the columns are left to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
        case Qt::DisplayRole:
            return result_.columns.at(section).name;
        case ColumnIdentifierRole:
            // The identifier is the column's position, the same text that parseIdentifier reads
            // back in cellValue.
            return QString::number(section);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
        default:
            return {};
    }
}

Qt::ItemFlags ResultsTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QString ResultsTableModel::rowText(qint64 row) const {
    if (row < 0 || row >= result_.rows.size())
        return {};
    QString out;
    bool first = true;
    // Cells are joined as present, so a short row gives fewer tab-separated fields than there are
    // columns.
    for (const CellValue& cell : result_.rows.at(row).cells) {
        if (!first)
            out += u'\t';
        out += cell.displayText();
        first = false;
    }
    return out;
}

QString ResultsTableModel::columnText(qint64 column) const {
    QString out;
    bool first = true;
    for (const QueryRow& row : result_.rows) {
        if (!first)
            out += u'\n';
        // A row without this position still adds its line, so line n always belongs to row n.
        if (column >= 0 && column < row.cells.size())
            out += row.cells.at(column).displayText();
        first = false;
    }
    return out;
}

QString ResultsTableModel::rowsText(QList<int> rows) const {
    // Rows are sorted on a local copy so the text follows table order whatever the selection
    // order; duplicate rows stay and appear twice.
    std::sort(rows.begin(), rows.end());
    QString out;
    bool first = true;
    for (int row : rows) {
        if (!first)
            out += u'\n';
        out += rowText(row);
        first = false;
    }
    return out;
}

QString ResultsTableModel::columnSignature(const QueryResult& result) {
    QString sig;
    bool first = true;
    for (const QueryColumn& column : result.columns) {
        if (!first)
            sig += QChar(0x0001);
        sig += column.name;
        first = false;
    }
    sig += u'#';
    sig += QString::number(result.columns.size());
    return sig;
}

std::optional<qint64> ResultsTableModel::parseIdentifier(const QString& identifier) {
    return parseDecimalInteger(identifier);
}

QString ResultsTableModel::oneLineText(const QString& text, qsizetype limit) {
    const qsizetype cut = safeCut(text, limit);
    const QStringView shown = QStringView(text).left(cut);
    // Only the kept prefix is scanned, since breaks past the cut are never shown.
    const bool hasBreaks = std::any_of(shown.begin(), shown.end(), platform::isLineBreakOrTab);
    // The common case is a short single-line text, which is returned as is without building a
    // copy.
    if (!hasBreaks && cut == text.size())
        return text;
    QString out = shown.toString();
    if (hasBreaks) {
        for (QChar& c : out) {
            if (platform::isLineBreakOrTab(c))
                c = u' ';
        }
    }
    if (cut < text.size())
        out += kEllipsis;
    return out;
}

QString ResultsTableModel::toolTipText(const QString& text) {
    qsizetype cut = safeCut(text, kToolTipLength);
    qsizetype lines = 1;
    // Lines are counted only up to the character cut. The newline that would start line
    // kToolTipLines + 1 becomes the cut, so 30 lines remain and that newline is dropped.
    for (qsizetype i = 0; i < cut; ++i) {
        if (text.at(i) == u'\n' && ++lines > kToolTipLines) {
            cut = i;
            break;
        }
    }
    // Neither limit cut anything, so the text comes back whole without an ellipsis.
    if (cut >= text.size())
        return text;
    return text.left(cut) + kEllipsis;
}

}  // namespace tarnwick
