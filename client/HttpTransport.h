#pragma once

// HTTPS POSTs over libcurl with connection reuse. Thread-safe: every call takes a connection
// slot (an easy handle with its own connection cache) from a pool and gives it back, so
// sequential calls reuse one connection and concurrent calls each get their own.

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ServiceErrorReply.h"

namespace tarnwick::client {

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds readTimeout{60'000};  // longest wait without a byte moving
    std::size_t maxReplyBytes = 64u << 20;
    std::string caFile;  // empty: the system CA store
};

struct HttpResponse {
    enum class Failure {
        None,
        Resolve,         // the host name did not resolve
        Connect,         // no connection (refused, unreachable, ...)
        ConnectTimeout,  // no connection within the connect time-out
        Tls,             // the TLS handshake or the certificate check failed
        ReadTimeout,     // nothing moved for the read time-out after the request started
        Broken,          // the connection failed after the request started
        TooLarge,        // the reply is larger than maxReplyBytes
        CutOff,          // the reply began but the connection closed before its end
    };
    Failure failure = Failure::None;
    // The connection stood and the request started out: the server may have run it.
    bool requestStarted = false;
    // What libcurl or the system said, for failures. For CutOff: where the reply stopped,
    // e.g. "120 of 400 bytes", "the status line".
    std::string detail;

    int status = 0;
    std::string reason;
    HeaderList headers;  // names in lower case
    std::string body;
};

class HttpTransport {
public:
    // Throws std::runtime_error when libcurl cannot be set up.
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    HttpResponse post(const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers,
                      std::string_view body, const HttpLimits& limits);

private:
    struct Slot;
    struct Shared;
    std::unique_ptr<Slot> takeSlot();
    void returnSlot(std::unique_ptr<Slot> slot);

    std::unique_ptr<Shared> shared_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<Slot>> idle_;
};

}  // namespace tarnwick::client
