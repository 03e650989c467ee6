/*
 * Reads typed members out of JSON records and reports every problem as a JsonDecodeError naming
 * the member. member treats a null like a missing key; the required readers build on
 * requiredMember, which throws for both, while the optional readers return nothing. Type checks
 * come only after presence, so a wrong type throws in either form. The writing side turns text and
 * UUIDs into JSON strings and produces compact output with escaped slashes.
 */
#include "core/JsonRecord.h"

#include <cmath>
#include <limits>

#include "core/Uuid.h"

namespace tarnwick::json {

namespace {

[[noreturn]] void fail(const char* key, const char* what) {
    throw JsonDecodeError(std::string("member \"") + key + "\" " + what);
}

const Json* member(const Json& obj, const char* key) {
    const auto it = object(obj).find(key);
    // A null member counts as missing, so "key": null is treated the same as no key at all.
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json& requiredMember(const Json& obj, const char* key) {
    const Json* m = member(obj, key);
    if (!m)
        fail(key, "is missing");
    return *m;
}

QString toQString(const Json& j, const char* key) {
    if (!j.is_string())
        fail(key, "is not a string");
    const auto& s = j.get_ref<const std::string&>();
    // The explicit length keeps any embedded NUL bytes.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QUuid toUuid(const Json& j, const char* key) {
    const auto id = parseUuid(toQString(j, key));
    if (!id)
        fail(key, "is not a UUID");
    return *id;
}

}  // namespace

const Json& object(const Json& j) {
    if (!j.is_object())
        throw JsonDecodeError("record is not a JSON object");
    return j;
}

QString requiredString(const Json& obj, const char* key) {
    return toQString(requiredMember(obj, key), key);
}

std::optional<QString> optionalString(const Json& obj, const char* key) {
    const Json* m = member(obj, key);
    if (!m)
        return std::nullopt;
    return toQString(*m, key);
}

QUuid requiredUuid(const Json& obj, const char* key) {
    return toUuid(requiredMember(obj, key), key);
}

std::optional<QUuid> optionalUuid(const Json& obj, const char* key) {
    const Json* m = member(obj, key);
    if (!m)
        return std::nullopt;
    return toUuid(*m, key);
}

double requiredNumber(const Json& obj, const char* key) {
    const Json& m = requiredMember(obj, key);
    if (!m.is_number())
        fail(key, "is not a number");
    return m.get<double>();
}

bool requiredBool(const Json& obj, const char* key) {
    const Json& m = requiredMember(obj, key);
    if (!m.is_boolean())
        fail(key, "is not true or false");
    return m.get<bool>();
}

std::optional<qint64> optionalInt64(const Json& obj, const char* key) {
    const Json* m = member(obj, key);
    if (!m)
        return std::nullopt;
    // Unsigned is tested first because nlohmann keeps non-negative integers as unsigned and
    // is_number_integer is true for them too. For example, 9223372036854775808 fails here instead
    // of wrapping.
    if (m->is_number_unsigned()) {
        const auto v = m->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            fail(key, "does not fit a 64-bit integer");
        return static_cast<qint64>(v);
    }
    if (m->is_number_integer())
        return m->get<std::int64_t>();
    if (m->is_number_float()) {
        // A whole number written with a fraction (e.g. 5.0) still counts as an integer.
        const double d = m->get<double>();
        // The lower bound -2^63 is inclusive and the upper bound 2^63 exclusive, the exact qint64
        // range: 5.0 gives 5, while 5.5 and NaN fail the trunc test and infinities fail the
        // bounds.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<qint64>(d);
        fail(key, "is not a 64-bit integer");
    }
    // Reached for strings, booleans, arrays and objects.
    fail(key, "is not a number");
}

Json fromText(const QString& s) {
    // toStdString encodes as UTF-8.
    return Json(s.toStdString());
}

Json fromUuid(const QUuid& id) {
    return fromText(uuidText(id));
}

Json parse(const QByteArray& bytes) {
    try {
        // Parse errors from the library are rethrown as JsonDecodeError carrying its message.
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        throw JsonDecodeError(e.what());
    }
}

QByteArray writeCompact(const Json& j) {
    // An indent of -1 gives compact output; replace writes invalid UTF-8 as U+FFFD instead of
    // throwing.
    const std::string text = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Outside strings JSON has no "/", so every slash in the text belongs to a string.
    QByteArray out;
    // Reserves one sixteenth extra for escapes, so 160 bytes of text reserves 170.
    out.reserve(static_cast<qsizetype>(text.size() + text.size() / 16));
    for (char c : text) {
        if (c == '/')
            out.append('\\');
        out.append(c);
    }
    return out;
}

}  // namespace tarnwick::json
