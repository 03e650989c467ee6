/*
 * Writes plain text to the application's clipboard after clearing whatever it held.
 */
#include "ui/platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnwick::platform {

void putPlainText(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

}  // namespace tarnwick::platform
