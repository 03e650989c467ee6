#include "client/HttpTransport.h"

#include <curl/curl.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "client/AsciiText.h"

namespace tarnwick::client {

namespace {

using Clock = std::chrono::steady_clock;

// Idle slots kept for reuse; more concurrent calls than this open extra slots that close after.
constexpr std::size_t kMaxIdleSlots = 8;

void globalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl could not be initialised (") +
                                 curl_easy_strerror(result) + ")");
    }
}

// A header line without its line end and the blanks around it. Only blanks count at the start:
// a line that begins with a line-end character is passed on as it came.
std::string_view trimmedView(std::string_view text) {
    return ascii::trimmed(text, " \t", ascii::kLineSpace);
}

// The state of one transfer, shared with libcurl's callbacks.
struct Transfer {
    const HttpLimits* limits = nullptr;
    HttpResponse* response = nullptr;
    bool started = false;  // set when the connection stands and the request is about to go out
    bool tooLarge = false;
    bool resendRefused = false;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    // How far the final reply came, to say where a cut-off reply stopped.
    int headerLines = 0;  // after the status line
    bool headersDone = false;
    std::optional<unsigned long long> contentLength;
};

// Where a reply that stopped early was cut off, as the end of "the reply was cut off after …".
std::string cutOffPoint(const Transfer& transfer) {
    const std::size_t bodyBytes = transfer.response->body.size();
    if (!transfer.headersDone) {
        return transfer.headerLines == 0
                   ? std::string("the status line")
                   : "the status line and " + std::to_string(transfer.headerLines) +
                         (transfer.headerLines == 1 ? " header" : " headers");
    }
    if (transfer.contentLength) {
        return std::to_string(bodyBytes) + " of " + std::to_string(*transfer.contentLength) +
               " bytes";
    }
    if (bodyBytes == 0) {
        return "the headers";
    }
    return std::to_string(bodyBytes) + (bodyBytes == 1 ? " byte" : " bytes");
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = Clock::now();
    std::string& body = transfer->response->body;
    if (body.size() + bytes > transfer->limits->maxReplyBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    body.append(data, bytes);
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    transfer->lastActivity = Clock::now();
    HttpResponse& response = *transfer->response;
    const std::string_view line = trimmedView(std::string_view(data, bytes));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after an interim 1xx reply) starts a new header block.
        response.headers.clear();
        response.reason.clear();
        response.status = 0;
        transfer->headerLines = 0;
        transfer->headersDone = false;
        transfer->contentLength.reset();
        const std::size_t first = line.find(' ');
        if (first != std::string_view::npos) {
            std::string_view rest = line.substr(first + 1);
            const std::size_t second = rest.find(' ');
            const std::string_view code = rest.substr(0, second);
            int status = 0;
            for (char c : code) {
                if (!ascii::isDigit(c)) {
                    status = 0;
                    break;
                }
                status = status * 10 + (c - '0');
            }
            response.status = status;
            if (second != std::string_view::npos) {
                response.reason = std::string(trimmedView(rest.substr(second + 1)));
            }
        }
        return bytes;
    }
    if (line.empty()) {
        transfer->headersDone = true;  // the blank line: the body comes next
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return bytes;
    }
    ++transfer->headerLines;
    std::string name = ascii::lowerCase(trimmedView(line.substr(0, colon)));
    std::string value(trimmedView(line.substr(colon + 1)));
    if (name == "content-length") {
        unsigned long long length = 0;
        bool digits = !value.empty();
        for (char c : value) {
            if (!ascii::isDigit(c) || length > (1ull << 50)) {
                digits = false;
                break;
            }
            length = length * 10 + static_cast<unsigned>(c - '0');
        }
        if (digits && length > transfer->limits->maxReplyBytes) {
            transfer->tooLarge = true;
            return 0;
        }
        if (digits) {
            transfer->contentLength = length;
            // Room for the parser to read past the end without a copy.
            response.body.reserve(static_cast<std::size_t>(length) + 64);
        }
    }
    response.headers.emplace_back(std::move(name), std::move(value));
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* transfer = static_cast<Transfer*>(user);
    if (ulnow != transfer->uploaded || dlnow != transfer->downloaded) {
        transfer->uploaded = ulnow;
        transfer->downloaded = dlnow;
        transfer->lastActivity = Clock::now();
    }
    return 0;
}

int onRequestStart(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->started) {
        // libcurl sends a request again by itself when a reused connection died without a
        // reply. The server may have run the statement by then, so this one is not resent.
        transfer->resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    transfer->started = true;
    transfer->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

bool isTlsError(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

std::string osErrorText(long osErrno) {
    switch (osErrno) {
        case ECONNREFUSED:
            return "connection refused";
        case ECONNRESET:
            return "connection reset";
        case ENETUNREACH:
            return "network unreachable";
        case EHOSTUNREACH:
            return "host unreachable";
        case ETIMEDOUT:
            return "timed out";
        default: {
            std::array<char, 128> buffer{};
            // The GNU strerror_r returns the text (possibly not in buffer).
            const char* text = strerror_r(static_cast<int>(osErrno), buffer.data(), buffer.size());
            std::string out = text != nullptr ? text : "";
            if (!out.empty()) {
                out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
            }
            return out;
        }
    }
}

// The request headers as libcurl takes them; the list is freed with this.
struct HeaderLines {
    curl_slist* list = nullptr;

    explicit HeaderLines(const std::vector<std::pair<std::string, std::string>>& headers) {
        for (const auto& [name, value] : headers) {
            add(name + ": " + value);
        }
        add("Expect:");  // no 100-continue round trip
        add("Accept:");
    }
    ~HeaderLines() { curl_slist_free_all(list); }
    HeaderLines(const HeaderLines&) = delete;
    HeaderLines& operator=(const HeaderLines&) = delete;

private:
    void add(const std::string& line) {
        if (curl_slist* next = curl_slist_append(list, line.c_str())) {
            list = next;
        }
    }
};

// Sets up `easy` for one POST; curl_easy_reset keeps the slot's connection and caches.
void configureRequest(CURL* easy, CURLSH* share, const std::string& url, curl_slist* headerList,
                      std::string_view body, const HttpLimits& limits, Transfer& transfer,
                      char* errorBuffer) {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Certificate and host name checks are always on.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!limits.caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, limits.caFile.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::max<long long>(1, limits.connectTimeout.count())));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &onRequestStart);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
}

struct TransferEnd {
    CURLcode result = CURLE_OK;
    bool readTimedOut = false;
};

// Drives the transfer of `easy` (already added to `multi`) until it ends, or until nothing has
// moved for the read time-out once the request started.
TransferEnd runTransfer(CURLM* multi, CURL* easy, Transfer& transfer) {
    TransferEnd end;
    bool finished = false;
    for (;;) {
        int running = 0;
        const CURLMcode multiCode = curl_multi_perform(multi, &running);
        if (multiCode != CURLM_OK) {
            end.result = CURLE_RECV_ERROR;
            transfer.response->detail = curl_multi_strerror(multiCode);
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                    end.result = message->data.result;
                    finished = true;
                }
            }
            if (!finished) {
                end.result = CURLE_RECV_ERROR;
            }
            break;
        }
        int waitMs = 1000;
        if (transfer.started) {
            const auto idle = Clock::now() - transfer.lastActivity;
            const auto left = transfer.limits->readTimeout - idle;
            if (left <= std::chrono::milliseconds::zero()) {
                end.readTimedOut = true;
                break;
            }
            const auto leftMs = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            waitMs = static_cast<int>(std::clamp<long long>(leftMs, 1, 1000));
        }
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    return end;
}

// Says what failed when libcurl ended the transfer with `result`: which failure, and the
// detail a user can act on.
void describeFailure(HttpResponse& response, const Transfer& transfer, CURLcode result,
                     long osErrno, const char* errorBuffer) {
    using Failure = HttpResponse::Failure;
    if (transfer.tooLarge) {
        response.failure = Failure::TooLarge;
        return;
    }
    if (response.detail.empty()) {
        response.detail = errorBuffer[0] != '\0' ? std::string(errorBuffer)
                                                 : std::string(curl_easy_strerror(result));
    }
    if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) {
        response.failure = Failure::Resolve;
    } else if (!transfer.started && result == CURLE_OPERATION_TIMEDOUT) {
        response.failure = Failure::ConnectTimeout;
    } else if (!transfer.started && isTlsError(result)) {
        response.failure = Failure::Tls;
    } else if (!transfer.started) {
        response.failure = Failure::Connect;
        if (osErrno != 0) {
            response.detail = osErrorText(osErrno);
        }
    } else if (response.status != 0 && !transfer.resendRefused) {
        // The reply had begun: it was cut off, whatever the connection's last words were.
        response.failure = Failure::CutOff;
        response.detail = cutOffPoint(transfer);
    } else {
        response.failure = Failure::Broken;
        if (transfer.resendRefused || result == CURLE_GOT_NOTHING) {
            response.detail = "the connection closed without a reply";
        } else if (osErrno == ECONNRESET) {
            response.detail = "the connection was reset";
        } else if (result == CURLE_PARTIAL_FILE) {
            response.detail = "the connection closed before the whole reply arrived";
        }
    }
}

// With CURLOPT_NOSIGNAL libcurl leaves SIGPIPE alone; a write to a connection the server
// closed must not end the program. SIGPIPE is blocked in the calling thread for the call, and a
// SIGPIPE that the call raised is taken off before the old mask comes back.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pending;
            sigemptyset(&pending);
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                const timespec zero{0, 0};
                sigtimedwait(&pipe_, nullptr, &zero);
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

}  // namespace

// DNS answers and TLS sessions are shared by all slots of one transport.
struct HttpTransport::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

// One reusable connection slot: a multi handle (which keeps the open connection) driving one
// easy handle.
struct HttpTransport::Slot {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    ~Slot() {
        if (easy != nullptr) {
            curl_easy_cleanup(easy);
        }
        if (multi != nullptr) {
            curl_multi_cleanup(multi);
        }
    }
};

HttpTransport::HttpTransport() : shared_(std::make_unique<Shared>()) {
    globalInit();
    shared_->share = curl_share_init();
    if (shared_->share == nullptr) {
        throw std::runtime_error("libcurl could not create a connection share");
    }
    curl_share_setopt(shared_->share, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(shared_->share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(shared_->share, CURLSHOPT_USERDATA, shared_.get());
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(shared_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
}

HttpTransport::~HttpTransport() {
    idle_.clear();  // every easy handle goes before the share it uses
    if (shared_->share != nullptr) {
        curl_share_cleanup(shared_->share);
    }
}

std::unique_ptr<HttpTransport::Slot> HttpTransport::takeSlot() {
    {
        std::lock_guard lock(poolMutex_);
        if (!idle_.empty()) {
            // Last in, first out: the most recently used connection is the likeliest to live.
            std::unique_ptr<Slot> slot = std::move(idle_.back());
            idle_.pop_back();
            return slot;
        }
    }
    auto slot = std::make_unique<Slot>();
    slot->multi = curl_multi_init();
    slot->easy = curl_easy_init();
    if (slot->multi == nullptr || slot->easy == nullptr) {
        return nullptr;
    }
    return slot;
}

void HttpTransport::returnSlot(std::unique_ptr<Slot> slot) {
    std::lock_guard lock(poolMutex_);
    if (idle_.size() < kMaxIdleSlots) {
        idle_.push_back(std::move(slot));
    }
}

HttpResponse HttpTransport::post(const std::string& url,
                                 const std::vector<std::pair<std::string, std::string>>& headers,
                                 std::string_view body, const HttpLimits& limits) {
    const SigpipeGuard sigpipeGuard;
    HttpResponse response;
    std::unique_ptr<Slot> slot = takeSlot();
    if (!slot) {
        response.failure = HttpResponse::Failure::Connect;
        response.detail = "out of memory";
        return response;
    }

    const HeaderLines headerLines(headers);
    Transfer transfer;
    transfer.limits = &limits;
    transfer.response = &response;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};

    CURL* easy = slot->easy;
    configureRequest(easy, shared_->share, url, headerLines.list, body, limits, transfer,
                     errorBuffer.data());
    CURLM* multi = slot->multi;
    curl_multi_add_handle(multi, easy);
    const TransferEnd end = runTransfer(multi, easy, transfer);
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    // Removing an unfinished transfer closes its connection, so a stalled reply never reaches
    // the next call on this slot.
    curl_multi_remove_handle(multi, easy);
    returnSlot(std::move(slot));

    response.requestStarted = transfer.started;
    if (end.readTimedOut) {
        response.failure = HttpResponse::Failure::ReadTimeout;
        return response;
    }
    if (end.result == CURLE_OK) {
        // libcurl takes a close as the end of a reply whose length was not announced; a reply
        // that stops inside its headers or short of its announced length is still cut off.
        const bool shortBody =
            transfer.contentLength && response.body.size() < *transfer.contentLength;
        if (response.status != 0 && (!transfer.headersDone || shortBody)) {
            response.failure = HttpResponse::Failure::CutOff;
            response.detail = cutOffPoint(transfer);
        }
        return response;
    }
    describeFailure(response, transfer, end.result, osErrno, errorBuffer.data());
    return response;
}

}  // namespace tarnwick::client
