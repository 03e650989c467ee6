#pragma once

#include <QString>

namespace tarnwick::platform {

// Clears the clipboard and puts `text` on it as plain text (also when it is empty).
void putPlainText(const QString& text);

}  // namespace tarnwick::platform
