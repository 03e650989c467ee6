#pragma once

#include <QString>
#include <cstddef>

namespace tarnwick {

// Texts that are canonically equivalent (precomposed vs decomposed) compare equal.
bool textEquals(const QString& a, const QString& b);
// A hash that agrees with textEquals.
size_t textHash(const QString& s, size_t seed = 0);

}  // namespace tarnwick
