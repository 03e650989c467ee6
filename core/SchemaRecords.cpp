/*
 * Gives DBTable, DBFunction and DBColumn equality and hashing, comparing text through textEquals
 * and hashing it through textHash. Each qHash folds in the same fields its operator== compares, in
 * a fixed order, passing the seed from step to step.
 */
#include <QHashFunctions>

#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/UnicodeText.h"

namespace tarnwick {

namespace {

// Two absent values are equal, while an absent and a present value are never equal, even when the
// present text is empty.
bool optionalTextEquals(const std::optional<QString>& a, const std::optional<QString>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || textEquals(*a, *b);
}

// Presence is folded in before the text, so an absent value and an empty present one hash from
// different seeds.
size_t optionalTextHash(const std::optional<QString>& s, size_t seed) {
    seed = ::qHash(s.has_value(), seed);
    return s ? textHash(*s, seed) : seed;
}

}  // namespace

bool operator==(const DBTable& a, const DBTable& b) {
    return textEquals(a.schema, b.schema) && textEquals(a.name, b.name) &&
           textEquals(a.kind, b.kind);
}

size_t qHash(const DBTable& t, size_t seed) {
    seed = textHash(t.schema, seed);
    seed = textHash(t.name, seed);
    return textHash(t.kind, seed);
}

bool operator==(const DBFunction& a, const DBFunction& b) {
    return textEquals(a.schema, b.schema) && textEquals(a.name, b.name) &&
           optionalTextEquals(a.returnType, b.returnType);
}

size_t qHash(const DBFunction& f, size_t seed) {
    seed = textHash(f.schema, seed);
    seed = textHash(f.name, seed);
    return optionalTextHash(f.returnType, seed);
}

bool operator==(const DBColumn& a, const DBColumn& b) {
    return textEquals(a.name, b.name) && textEquals(a.dataType, b.dataType) &&
           a.isNullable == b.isNullable && optionalTextEquals(a.defaultValue, b.defaultValue) &&
           a.ordinal == b.ordinal && a.isPrimaryKey == b.isPrimaryKey;
}

size_t qHash(const DBColumn& c, size_t seed) {
    seed = textHash(c.name, seed);
    seed = textHash(c.dataType, seed);
    seed = ::qHash(c.isNullable, seed);
    seed = optionalTextHash(c.defaultValue, seed);
    seed = ::qHash(c.ordinal, seed);
    return ::qHash(c.isPrimaryKey, seed);
}

}  // namespace tarnwick
