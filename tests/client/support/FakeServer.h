#pragma once

// A loopback HTTP/1.1 server for the client tests, plain or TLS. It keeps connections alive,
// counts the connections it accepted and the requests it read, and can misbehave on purpose:
// close without a reply, reset the connection, stall, or send raw or truncated bytes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::testing {

struct FakeRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, in order
    std::string body;
    int connection = 0;  // counted from 1 in accept order

    std::string header(const std::string& lowerName) const;
    bool hasHeader(const std::string& lowerName) const;
};

struct FakeReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;  // send the body in chunks without a Content-Length
};

struct FakeAction {
    enum class Kind {
        Reply,              // send `reply`
        CloseWithoutReply,  // read the request, then close the connection
        Reset,              // read the request, then reset the connection (RST)
        Stall,              // read the request and never answer
        Raw,                // send `raw` as it is, then close
        Truncated,          // announce the whole body, send half of it, close
        ReplyThenClose,     // send `reply` (announcing keep-alive), then close the connection
    };
    Kind kind = Kind::Reply;
    FakeReply reply;
    std::string raw;

    static FakeAction json(std::string body, int status = 200);
    static FakeAction error(int status, std::string code, std::string message);
    static FakeAction of(Kind kind) {
        FakeAction action;
        action.kind = kind;
        return action;
    }
};

struct TlsFiles {
    std::string certificate;  // PEM
    std::string privateKey;   // PEM
};

class FakeServer {
public:
    using Handler = std::function<FakeAction(const FakeRequest&)>;

    explicit FakeServer(Handler handler, const TlsFiles* tls = nullptr);
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" (https for a TLS server)
    std::string url() const;
    int connections() const { return connections_.load(); }
    int requests() const { return requests_.load(); }
    // Connections this server has closed or seen closed.
    int closedConnections() const { return closed_.load(); }
    // Waits (up to 10 seconds) until at least `count` connections are closed.
    bool waitForClosedConnections(int count) const;
    std::vector<FakeRequest> received() const;

private:
    struct Connection;
    void acceptLoop();
    void serve(int fd, int index);

    Handler handler_;
    void* sslContext_ = nullptr;  // SSL_CTX*
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
    std::atomic<int> closed_{0};
    mutable std::mutex mutex_;
    std::vector<FakeRequest> received_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

// A listening socket whose accept queue is full, so a new connection to it never completes:
// connect time-outs without leaving loopback.
class BlackholePort {
public:
    BlackholePort();
    ~BlackholePort();
    BlackholePort(const BlackholePort&) = delete;
    BlackholePort& operator=(const BlackholePort&) = delete;
    int port() const { return port_; }
    bool ok() const { return ok_; }

private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
    bool ok_ = false;
};

// A port on 127.0.0.1 with nothing listening (connection refused).
int closedPort();

}  // namespace tarnwick::testing
