#include "FakeServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tarnwick::testing {

namespace {

// ASCII only: bytes outside 'A'..'Z', including UTF-8 sequences, pass through unchanged.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Leading spaces and tabs are removed, and trailing spaces, tabs, CR and LF. A string made only of
// those characters becomes empty.
std::string trim(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

// Binds port 0 on loopback so the kernel picks a free port, then reads the chosen port back
// through getsockname into `port`. Throws std::runtime_error when the socket cannot be created,
// bound or put into listening.
int listenOn(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error("socket() failed");
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

// Returns the first header with that exact name, or an empty string when there is none, which
// cannot be told apart from an empty value; hasHeader settles that. Stored names are lower case,
// so the argument must be too.
std::string FakeRequest::header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) {
            return value;
        }
    }
    return {};
}

bool FakeRequest::hasHeader(const std::string& lowerName) const {
    for (const auto& entry : headers) {
        if (entry.first == lowerName) {
            return true;
        }
    }
    return false;
}

// The reason phrase is "OK" only for status 200; every other status gets "Error".
FakeAction FakeAction::json(std::string body, int status) {
    FakeAction action;
    action.reply.status = status;
    action.reply.reason = status == 200 ? "OK" : "Error";
    action.reply.headers = {{"Content-Type", "application/json"}};
    action.reply.body = std::move(body);
    return action;
}

// Builds a JSON error reply whose x-amzn-ErrorType header begins with `code` and a colon, and
// whose body is {"message":"..."}.
FakeAction FakeAction::error(int status, std::string code, std::string message) {
    FakeAction action;
    action.reply.status = status;
    action.reply.reason = "Error";
    action.reply.headers = {{"Content-Type", "application/json"},
                            {"x-amzn-ErrorType", code + ":http://internal.amazon.com/coral/"}};
    // Only '"' and '\\' get a backslash in front; other characters go into the JSON string as they
    // are. For example, a "b" becomes a \"b\".
    std::string escaped;
    for (char c : message) {
        if (c == '"' || c == '\\') {
            escaped.push_back('\\');
        }
        escaped.push_back(c);
    }
    action.reply.body = R"({"message":")" + escaped + "\"}";
    return action;
}

// One accepted connection, plain or TLS, read with short polls so the server can stop.
struct FakeServer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    // Points at the server's stopping_ flag, which fill checks on every pass.
    const std::atomic<bool>* stopping = nullptr;
    // Bytes read but not yet consumed. A following pipelined request stays here for the next
    // readRequest.
    std::string buffer;

    // The SSL object is freed before its socket is closed. reset sets both to empty values, so
    // nothing is released twice.
    ~Connection() {
        if (ssl != nullptr) {
            SSL_free(ssl);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Waits for bytes; false when the peer closed, failed or the server stops.
    bool fill() {
        // Each successful call appends at most one 16 KiB chunk and returns; callers loop until
        // they have what they need.
        char chunk[16384];
        for (;;) {
            if (stopping->load()) {
                return false;
            }
            // OpenSSL may already hold decrypted bytes that no longer show as readable on the
            // socket, so poll is skipped while SSL_pending reports data. Otherwise the wait could
            // hang on data that is already available.
            if (ssl == nullptr || SSL_pending(ssl) == 0) {
                pollfd p{fd, POLLIN, 0};
                // The 50 ms poll timeout bounds how long a stop request goes unnoticed.
                const int ready = ::poll(&p, 1, 50);
                if (ready == 0) {
                    continue;
                }
                if (ready < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return false;
                }
            }
            const int n = ssl != nullptr ? SSL_read(ssl, chunk, sizeof chunk)
                                         : static_cast<int>(::recv(fd, chunk, sizeof chunk, 0));
            if (n <= 0) {
                if (ssl != nullptr) {
                    const int error = SSL_get_error(ssl, n);
                    // A TLS record that is not yet complete, or a renegotiation in progress, is
                    // not an error; the loop waits again.
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                        continue;
                    }
                } else if (n < 0 && errno == EINTR) {
                    continue;
                }
                return false;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
    }

    // Loops over partial writes until every byte is out, and returns false on the first failed
    // write. The plain path uses MSG_NOSIGNAL; the TLS path relies on serve blocking SIGPIPE.
    bool send(const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            const int n =
                ssl != nullptr
                    ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                    : static_cast<int>(
                          ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL));
            if (n <= 0) {
                if (ssl == nullptr && n < 0 && errno == EINTR) {
                    continue;
                }
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Reads one request; false when the connection ended first.
    bool readRequest(FakeRequest& request) {
        // Nothing is parsed until the blank line that ends the head has been buffered.
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill()) {
                return false;
            }
        }
        const std::string head = buffer.substr(0, end);
        // Removes the head and its CRLF CRLF terminator, leaving any body bytes at the front of
        // the buffer.
        buffer.erase(0, end + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t firstSpace = requestLine.find(' ');
        const std::size_t lastSpace = requestLine.rfind(' ');
        request.method = requestLine.substr(0, firstSpace);
        // The target lies between the first and the last space. For "POST / HTTP/1.1", firstSpace
        // is 4 and lastSpace is 6, so the target is substr(5, 1), which is "/".
        request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
        std::size_t contentLength = 0;
        // Starts on the line after the request line and stops after the last header line. Lines
        // without a colon are skipped; lineEnd has already moved on, so the loop still advances.
        while (lineEnd != std::string::npos) {
            const std::size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string line = head.substr(
                start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
            const std::size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            std::string name = lowerCase(trim(line.substr(0, colon)));
            std::string value = trim(line.substr(colon + 1));
            if (name == "content-length") {
                contentLength = std::stoul(value);
            }
            // Every header is kept in arrival order, so repeated names appear more than once.
            request.headers.emplace_back(std::move(name), std::move(value));
        }
        // Only Content-Length frames a request body; without that header the body is empty.
        while (buffer.size() < contentLength) {
            if (!fill()) {
                return false;
            }
        }
        request.body = buffer.substr(0, contentLength);
        // Only this request's bytes are removed; anything after them belongs to the next request
        // on the connection.
        buffer.erase(0, contentLength);
        return true;
    }

    // Waits until the peer closes or the server stops.
    void waitForClose() {
        // Incoming bytes are discarded, so a client that keeps sending cannot grow the buffer.
        while (fill()) {
            buffer.clear();
        }
    }

    void reset() {
        // Linger on with a zero timeout makes close abort the connection with RST instead of FIN.
        // SSL_free without SSL_shutdown sends no close_notify first.
        linger option{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
        if (ssl != nullptr) {
            SSL_free(ssl);
            ssl = nullptr;
        }
        ::close(fd);
        // Marked closed so the destructor does not close the descriptor a second time.
        fd = -1;
    }
};

FakeServer::FakeServer(Handler handler, const TlsFiles* tls) : handler_(std::move(handler)) {
    if (tls != nullptr) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        // Fails when the context, the certificate chain or the PEM key cannot be loaded. The
        // context is freed and the constructor throws before any socket or thread exists.
        if (context == nullptr ||
            SSL_CTX_use_certificate_chain_file(context, tls->certificate.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, tls->privateKey.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("the test certificate could not be loaded");
        }
        sslContext_ = context;
    }
    listenFd_ = listenOn(64, port_);
    // The thread starts only after listenFd_ and port_ are set, because acceptLoop reads them.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeServer::~FakeServer() {
    // Order matters. The accept thread is joined before workers_ is taken, so no worker can be
    // added afterwards, and the TLS context is freed last because the workers use it.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (sslContext_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(sslContext_));
    }
}

std::string FakeServer::url() const {
    return std::string(sslContext_ != nullptr ? "https" : "http") +
           "://127.0.0.1:" + std::to_string(port_);
}

bool FakeServer::waitForClosedConnections(int count) const {
    // Checks about every millisecond for up to 10,000 rounds, roughly 10 seconds plus sleep
    // overhead. The final read decides the result.
    for (int i = 0; i < 10'000 && closed_.load() < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return closed_.load() >= count;
}

// Returns a copy taken under the lock, so callers can iterate it while workers keep recording.
std::vector<FakeRequest> FakeServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void FakeServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        // A timeout, an error or a wake-up after shutdown all loop back to the stopping_ check.
        if (ready <= 0 || stopping_.load()) {
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Connection numbers start at 1 in accept order. Worker threads are kept until the
        // destructor joins them.
        const int index = ++connections_;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd, index] { serve(fd, index); });
    }
}

void FakeServer::serve(int fd, int index) {
    // Its destructor counts this connection as closed on every return path out of serve, including
    // a failed TLS handshake.
    struct CountClose {
        std::atomic<int>& closed;
        ~CountClose() { ++closed; }
    } countClose{closed_};
    // OpenSSL writes with write(): a peer that hung up must not kill the test with SIGPIPE.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask is per thread, so only this worker ignores SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    Connection connection;
    connection.fd = fd;
    connection.stopping = &stopping_;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (sslContext_ != nullptr) {
        connection.ssl = SSL_new(static_cast<SSL_CTX*>(sslContext_));
        SSL_set_fd(connection.ssl, fd);
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (SSL_accept(connection.ssl) != 1) {
            // Clears this thread's OpenSSL error queue so the failed handshake's errors do not
            // surface in a later call.
            ERR_clear_error();
            return;
        }
    }
    for (;;) {
        FakeRequest request;
        request.connection = index;
        if (!connection.readRequest(request)) {
            return;
        }
        ++requests_;
        {
            std::lock_guard lock(mutex_);
            // The request is recorded before the handler runs, so it appears in received()
            // whatever the action does.
            received_.push_back(request);
        }
        const FakeAction action = handler_(request);
        using Kind = FakeAction::Kind;
        switch (action.kind) {
            case Kind::CloseWithoutReply:
                // Returning lets the Connection destructor close the socket normally, after the
                // request was read.
                return;
            case Kind::Reset:
                connection.reset();
                return;
            case Kind::Stall:
                connection.waitForClose();
                return;
            case Kind::Raw:
                connection.send(action.raw);
                return;
            case Kind::Truncated:
            case Kind::ReplyThenClose:
            case Kind::Reply: {
                const FakeReply& reply = action.reply;
                std::string head =
                    "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
                for (const auto& [name, value] : reply.headers) {
                    head += name + ": " + value + "\r\n";
                }
                // A chunked reply is always sent whole and keeps the connection open, whatever the
                // action kind. Each chunk is at most 64 KiB with a hex size line: a 100000-byte
                // body goes as chunks of 10000 and 86a0 bytes (hex), then the 0 terminator.
                if (reply.chunked) {
                    head += "Transfer-Encoding: chunked\r\n\r\n";
                    std::string out = head;
                    constexpr std::size_t kChunk = 64 * 1024;
                    for (std::size_t at = 0; at < reply.body.size(); at += kChunk) {
                        const std::string part = reply.body.substr(at, kChunk);
                        char size[32];
                        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
                        out += size + part + "\r\n";
                    }
                    out += "0\r\n\r\n";
                    if (!connection.send(out)) {
                        return;
                    }
                    break;
                }
                head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
                // The whole length is announced but only the first half is sent, using integer
                // division: an 11-byte body sends 5 bytes, then the connection closes.
                if (action.kind == Kind::Truncated) {
                    connection.send(head + reply.body.substr(0, reply.body.size() / 2));
                    return;
                }
                if (!connection.send(head + reply.body) || action.kind == Kind::ReplyThenClose) {
                    return;
                }
                // A plain Reply keeps the connection alive, and the loop reads the next request.
                break;
            }
        }
    }
}

BlackholePort::BlackholePort() {
    try {
        // If the listening socket cannot be made, ok_ stays false and the port stays 0.
        listenFd_ = listenOn(0, port_);
    } catch (const std::exception&) {
        return;
    }
    // Fill the accept queue with connections nobody accepts; after that the kernel drops new
    // connection attempts, which then hang until the client gives up.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    for (int i = 0; i < 8; ++i) {
        // Non-blocking, so connect returns at once while each handshake stays pending.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            break;
        }
        fillers_.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // Wait until the last filler is left hanging: then the queue is full.
    pollfd p{fillers_.back(), POLLOUT, 0};
    // The port counts as usable only if the last filler is still not connected after 300 ms.
    ok_ = ::poll(&p, 1, 300) == 0;
}

BlackholePort::~BlackholePort() {
    for (int fd : fillers_) {
        ::close(fd);
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
    }
}

// The port was free a moment ago and nothing listens on it now, so connecting to it is refused.
int closedPort() {
    int port = 0;
    const int fd = listenOn(1, port);
    ::close(fd);
    return port;
}

}  // namespace tarnwick::testing
