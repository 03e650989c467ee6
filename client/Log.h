#pragma once

// The client's diagnostics. The client is plain C++ and keeps no log of its own: the program
// installs a sink that passes the lines on (core sends them to its "tarnwick.client" category).
// Callers ask logEnabled() first, so a line that nobody wants is never formatted.
//
// A line never holds a secret: no key, signature, session token, Authorization header or
// request body (the SQL may hold data).

#include <string_view>

namespace tarnwick::client {

enum class LogLevel { Debug, Info, Warning };

struct LogSink {
    bool (*enabled)(LogLevel level);
    void (*write)(LogLevel level, std::string_view message);
};

// Sends the client's lines to `sink` from now on; nullptr: no lines. The sink must live as long
// as any client may log. Thread-safe, as are the two calls below.
void installLogSink(const LogSink* sink);

// Whether a line of `level` would go anywhere.
bool logEnabled(LogLevel level);

// Passes one line on; does nothing without a sink or when the level is off.
void logWrite(LogLevel level, std::string_view message);

}  // namespace tarnwick::client
