/*
 * Converts UUIDs to and from canonical hyphenated text and creates random ones; parsing checks the
 * exact layout before QUuid reads it.
 */
#include "core/Uuid.h"

namespace tarnwick {

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text) {
    // The length, the dashes after 8, 13, 18 and 23 characters, and the hex checks let only the
    // 8-4-4-4-12 form through, so braced or dashless text gives nothing.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
        if (dash) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                     (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return QUuid::fromString(text);
}

QUuid newUuid() {
    return QUuid::createUuid();
}

}  // namespace tarnwick
