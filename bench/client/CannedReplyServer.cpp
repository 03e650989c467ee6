/*
 * Serves HTTP on the loopback interface. The constructor builds the full reply once, binds an
 * ephemeral port, reads the port back and then starts the accept thread. That thread polls in 50
 * ms steps and gives each accepted connection its own worker thread running serve. Each worker
 * frames requests by the end of the head plus Content-Length and writes the stored reply back.
 * Shutdown runs in order: set stopping_, shut the listening socket, join the accept thread, and
 * only then join the workers, since no thread adds to workers_ once the accept thread has ended.
 */
#include "CannedReplyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace tarnwick::bench {

namespace {

// The Content-Length of a request head (0 when it has none).
std::size_t contentLength(const std::string& head) {
    // The first line is the request line and is skipped. Scanning starts after its CRLF.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t start = at + 2;
        at = head.find("\r\n", start);
        // The last header has no trailing CRLF, because the caller cuts the head before the blank
        // line. For it, npos takes the rest of the text.
        const std::string line = head.substr(start, at == std::string::npos ? at : at - start);
        constexpr std::string_view kName = "content-length:";
        // The name is matched case-insensitively and must be followed by something. strtoul skips
        // the space after the colon, so "Content-Length: 42" gives 42.
        if (line.size() > kName.size() &&
            ::strncasecmp(line.c_str(), kName.data(), kName.size()) == 0)
            return std::strtoul(line.c_str() + kName.size(), nullptr, 10);
    }
    return 0;
}

}  // namespace

CannedReplyServer::CannedReplyServer(std::string body) {
    reply_ = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body;
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error("socket() failed");
    // The zeroed address leaves port 0, so the kernel picks a free port. getsockname then reports
    // the port it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 64) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("the canned server could not listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, after listenFd_ and port_ hold their final values.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

CannedReplyServer::~CannedReplyServer() {
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    // The accept thread must be joined before workers_ is walked, because it is the only thread
    // that appends to it.
    acceptThread_.join();
    ::close(listenFd_);
    for (std::thread& worker : workers_)
        worker.join();
}

std::string CannedReplyServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void CannedReplyServer::acceptLoop() {
    while (!stopping_.load()) {
        pollfd p{listenFd_, POLLIN, 0};
        // The timeout bounds how long a stop takes to be noticed. The flag is checked again
        // because the shutdown itself can wake poll.
        if (::poll(&p, 1, 50) <= 0 || stopping_.load())
            continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // The lock guards workers_ against the destructor. Each thread owns its fd and closes it
        // when done.
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] { serve(fd); });
    }
}

// Reads requests (head, then as many body bytes as it announces) and answers each with the
// canned reply, until the peer closes or the server stops. Short polls let it notice the stop.
void CannedReplyServer::serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string buffer;
    char chunk[16384];
    const auto fill = [&]() -> bool {
        while (!stopping_.load()) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;
            if (ready < 0)
                return false;
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            // A return of zero means the peer closed the connection. It ends the connection like
            // an error does.
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        return false;
    };
    for (bool open = true; open;) {
        std::size_t end;
        while (open && (end = buffer.find("\r\n\r\n")) == std::string::npos)
            open = fill();
        if (!open)
            break;
        // For example, a head whose blank line starts at offset 100 with a Content-Length of 42
        // needs 100 + 4 + 42 = 146 bytes buffered.
        const std::size_t whole = end + 4 + contentLength(buffer.substr(0, end));
        while (open && buffer.size() < whole)
            open = fill();
        if (!open)
            break;
        // Only this request is removed. Any bytes of a pipelined next request stay for the next
        // round.
        buffer.erase(0, whole);
        for (std::size_t sent = 0; open && sent < reply_.size();) {
            // Writes may be partial, so the loop resumes at the offset already sent. MSG_NOSIGNAL
            // turns a closed peer into an error rather than SIGPIPE.
            const ssize_t n = ::send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            open = n > 0;
            if (open)
                sent += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

}  // namespace tarnwick::bench
