/*
 * Equality and hashing for result columns over id, name and the optional type name, with text
 * compared through textEquals and textHash.
 */
#include "core/QueryColumn.h"

#include <QHashFunctions>

#include "core/UnicodeText.h"

namespace tarnwick {

bool operator==(const QueryColumn& a, const QueryColumn& b) {
    if (a.id != b.id || !textEquals(a.name, b.name))
        return false;
    if (a.typeName.has_value() != b.typeName.has_value())
        return false;
    // Reached only when both sides have a type name or both lack one; two absent type names are
    // equal.
    return !a.typeName || textEquals(*a.typeName, *b.typeName);
}

size_t qHash(const QueryColumn& c, size_t seed) {
    seed = ::qHash(c.id, seed);
    seed = textHash(c.name, seed);
    // Hashing the presence flag keeps an absent type name from hashing the same as a present one.
    seed = ::qHash(c.typeName.has_value(), seed);
    if (c.typeName)
        seed = textHash(*c.typeName, seed);
    return seed;
}

}  // namespace tarnwick
