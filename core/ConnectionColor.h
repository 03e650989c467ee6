#pragma once

#include <QString>
#include <array>
#include <optional>

namespace tarnwick {

// The colour tag of a connection profile.
enum class ConnectionColor { gray, red, orange, yellow, green, teal, blue, pink, purple };

namespace connection_color {

// All tags in the order the profile editor shows them.
inline constexpr std::array<ConnectionColor, 9> all = {
    ConnectionColor::gray,   ConnectionColor::red,   ConnectionColor::orange,
    ConnectionColor::yellow, ConnectionColor::green, ConnectionColor::teal,
    ConnectionColor::blue,   ConnectionColor::pink,  ConnectionColor::purple};

QString rawValue(ConnectionColor c);
// The tag whose raw text equals `text` exactly (case-sensitive, untrimmed).
std::optional<ConnectionColor> fromRawValue(const QString& text);
// The colour every screen shows for a profile's stored colour text: unknown texts show gray.
ConnectionColor displayColor(const QString& colorName);

}  // namespace connection_color
}  // namespace tarnwick
