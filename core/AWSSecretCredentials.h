#pragma once

#include <QString>
#include <optional>

#include "core/UnicodeText.h"

namespace tarnwick {

// The secret half of a profile's AWS identity. Held in memory only; it has no file form.
struct AWSSecretCredentials {
    QString secretAccessKey;
    // Absent when the identity has no session token; an empty token is a different value.
    std::optional<QString> sessionToken;

    friend bool operator==(const AWSSecretCredentials& a, const AWSSecretCredentials& b) {
        if (!textEquals(a.secretAccessKey, b.secretAccessKey))
            return false;
        if (a.sessionToken.has_value() != b.sessionToken.has_value())
            return false;
        return !a.sessionToken || textEquals(*a.sessionToken, *b.sessionToken);
    }
};

}  // namespace tarnwick
