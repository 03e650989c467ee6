#pragma once

#include <QString>
#include <utility>

#include "core/UnicodeText.h"

namespace tarnwick {

// The outcome of a connection test as the connection screen shows it: idle, testing, success,
// or failure with the error text to show. Two values are equal when they have the same case
// and, for a failure, the same text. testConnection (ConnectionTest.h) answers success or
// failure; ConnectionsView names the type ConnectionsView::TestStatus.
class ConnectionTestStatus {
public:
    enum class Case { idle, testing, success, failure };

    ConnectionTestStatus() = default;

    static ConnectionTestStatus idle() { return ConnectionTestStatus(Case::idle, {}); }
    static ConnectionTestStatus testing() { return ConnectionTestStatus(Case::testing, {}); }
    static ConnectionTestStatus success() { return ConnectionTestStatus(Case::success, {}); }
    static ConnectionTestStatus failure(QString errorText) {
        return ConnectionTestStatus(Case::failure, std::move(errorText));
    }

    Case kind() const { return kind_; }
    // The error text of a failure; empty for the other cases.
    const QString& errorText() const { return errorText_; }

    friend bool operator==(const ConnectionTestStatus& a, const ConnectionTestStatus& b) {
        return a.kind_ == b.kind_ &&
               (a.kind_ != Case::failure || textEquals(a.errorText_, b.errorText_));
    }

private:
    ConnectionTestStatus(Case kind, QString errorText)
        : kind_(kind), errorText_(std::move(errorText)) {}

    Case kind_ = Case::idle;
    QString errorText_;
};

}  // namespace tarnwick
