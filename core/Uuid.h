#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace tarnwick {

// Canonical 8-4-4-4-12 text with upper-case hexadecimal digits, as the stored files carry it.
QString uuidText(const QUuid& id);
// Reads canonical UUID text in either letter case; anything else gives nothing.
std::optional<QUuid> parseUuid(const QString& text);
QUuid newUuid();

}  // namespace tarnwick
