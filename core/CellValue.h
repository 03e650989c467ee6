#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>
#include <variant>

namespace tarnwick {

// One result cell: exactly one of bool, int, double, string, blob, other or null.
class CellValue {
public:
    enum class Kind { Bool, Int, Double, String, Blob, Other, Null };

    CellValue() = default;  // null
    static CellValue boolean(bool v) { return CellValue(Storage(std::in_place_index<0>, v)); }
    static CellValue integer(qint64 v) { return CellValue(Storage(std::in_place_index<1>, v)); }
    static CellValue real(double v) { return CellValue(Storage(std::in_place_index<2>, v)); }
    static CellValue string(QString v) {
        return CellValue(Storage(std::in_place_index<3>, std::move(v)));
    }
    static CellValue blob(QByteArray v) {
        return CellValue(Storage(std::in_place_index<4>, std::move(v)));
    }
    static CellValue other(QString v) {
        return CellValue(Storage(std::in_place_index<5>, OtherText{std::move(v)}));
    }
    static CellValue null() { return CellValue(); }

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    bool boolValue() const { return std::get<0>(value_); }
    qint64 intValue() const { return std::get<1>(value_); }
    double doubleValue() const { return std::get<2>(value_); }
    const QString& stringValue() const { return std::get<3>(value_); }
    const QByteArray& blobValue() const { return std::get<4>(value_); }
    const QString& otherValue() const { return std::get<5>(value_).text; }

    // The one text rendering of a cell used by the grid, copying and the inspector.
    QString displayText() const;
    // The display text, or nothing for a null cell.
    std::optional<QString> textValue() const;

    // Same case and equal payloads; doubles compare by IEEE equality.
    friend bool operator==(const CellValue& a, const CellValue& b);

private:
    struct OtherText {
        QString text;
    };
    struct NullValue {};
    using Storage = std::variant<bool, qint64, double, QString, QByteArray, OtherText, NullValue>;

    explicit CellValue(Storage v) : value_(std::move(v)) {}
    Storage value_{std::in_place_index<6>};
};

// Shortest text that reads back to the same double: positional between 1e-4 and 2^53,
// exponential outside ("1e-05", "1e+17"); "nan", "inf", "-inf", "0.0", "-0.0".
QString formatDouble(double v);
// The same text as ASCII into `out`, which has room for kFormattedDoubleMax characters;
// returns how many it wrote. For building longer texts without a string per number.
inline constexpr size_t kFormattedDoubleMax = 32;
size_t formatDoubleInto(double v, char* out);

}  // namespace tarnwick

// Every case (QString and QByteArray included) may be moved in memory as bytes, which lets a
// row's list of cells grow and fill without calling a move per cell.
Q_DECLARE_TYPEINFO(tarnwick::CellValue, Q_RELOCATABLE_TYPE);
