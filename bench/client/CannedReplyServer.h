#pragma once

// A loopback HTTP/1.1 server for the benchmarks that answers every request with one fixed
// 200 JSON reply over kept-alive connections: the far end of a whole call, with as little of
// its own cost as possible. It stands in for the service and checks nothing.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::bench {

class CannedReplyServer {
public:
    explicit CannedReplyServer(std::string body);
    ~CannedReplyServer();
    CannedReplyServer(const CannedReplyServer&) = delete;
    CannedReplyServer& operator=(const CannedReplyServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string url() const;

private:
    void acceptLoop();
    void serve(int fd);

    std::string reply_;  // status line, headers and body, sent as they are
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::thread acceptThread_;
};

}  // namespace tarnwick::bench
