/*
 * Runs RDS Data API ExecuteStatement calls with retries. RdsDataClient resolves its endpoint and
 * builds its transport once, in the constructor. Each call encodes the body once, then loops: it
 * signs the request with the current time, posts it, and either decodes a 2xx reply or classifies
 * the failure. retryDelay then decides whether to sleep and go again or to turn the failure into a
 * ClientError. The retry quota_ belongs to the client and is shared by all its calls, while a
 * RetryState lives for only one call. Every attempt is logged before any sleep.
 */
#include "client/DataApiClient.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "client/AsciiText.h"
#include "client/Endpoint.h"
#include "client/HttpTransport.h"
#include "client/Log.h"
#include "client/ReplyDecoding.h"
#include "client/ServiceErrorReply.h"
#include "client/RequestEncoding.h"
#include "client/RetryPolicy.h"

namespace tarnwick::client {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Each thread has its own engine, seeded once from std::random_device, so concurrent calls never
// share generator state. The fraction in [0, 1) is the jitter passed to backoffDelay.
double random01() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

// "60 seconds", "1 second", "0.3 seconds".
std::string durationText(milliseconds duration) {
    // Whole seconds print as integers: 60000 ms gives "60 seconds" and 1000 ms gives "1 second".
    // Anything else prints with one decimal, so 1500 ms gives "1.5 seconds".
    const long long ms = duration.count();
    if (ms % 1000 == 0) {
        const long long seconds = ms / 1000;
        return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
    }
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.1f seconds", static_cast<double>(ms) / 1000.0);
    return buffer;
}

// Ends service text with a full stop unless it already ends with '.', '!' or '?'. "Bad input"
// becomes "Bad input.", "Bad input!" is left as it is, and an empty string stays empty.
std::string withFullStop(std::string text) {
    if (text.empty()) {
        return text;
    }
    const char last = text.back();
    if (last != '.' && last != '!' && last != '?') {
        text.push_back('.');
    }
    return text;
}

// Empty for a single attempt, so first-try failures read plainly; 3 attempts gives " (tried 3
// times)".
std::string attemptsNote(int attempts) {
    return attempts > 1 ? " (tried " + std::to_string(attempts) + " times)" : std::string();
}

// A reply that stopped early: the statement may well have run, so it is said and not retried.
std::string cutOffDescription(const std::string& host, const std::string& point) {
    // `point` goes in verbatim after "cut off after". Callers pass the transport's detail text or
    // "the headers".
    return "Couldn't read the whole reply from " + host + ": the reply was cut off after " + point +
           ". The statement may have run.";
}

// What a failed attempt means for the call: whether it may be tried again, what a retry costs
// the quota, and the service's error when it answered with one.
struct FailedAttempt {
    // None by default, which means the failure is reported and not retried.
    RetryClass retryClass = RetryClass::None;
    // Replaced by kTimeoutRetryCost only for connect timeouts.
    int cost = RetryQuota::kRetryCost;
    // Filled only when the service answered over HTTP; empty for transport failures.
    ServiceErrorInfo info;
};

// Needs both no transport failure and a 2xx status, so a 2xx reply that failed partway (for
// example CutOff) is treated as a failure.
bool isSuccess(const HttpResponse& response) {
    return response.failure == HttpResponse::Failure::None && response.status >= 200 &&
           response.status < 300;
}

// A transport failure may be retried only when requestStarted is false, and never for TooLarge or
// ReadTimeout. An HTTP error reply is parsed, and its code and status pick the retry class.
FailedAttempt classifyFailedAttempt(const HttpResponse& response) {
    FailedAttempt failed;
    if (response.failure != HttpResponse::Failure::None) {
        // Only what failed before the request went out is safe to send again.
        if (!response.requestStarted && response.failure != HttpResponse::Failure::TooLarge &&
            response.failure != HttpResponse::Failure::ReadTimeout) {
            failed.retryClass = RetryClass::Retry;
            if (response.failure == HttpResponse::Failure::ConnectTimeout) {
                failed.cost = RetryQuota::kTimeoutRetryCost;
            }
        }
    } else {
        failed.info =
            parseServiceError(response.status, response.reason, response.headers, response.body);
        failed.retryClass = classifyServiceError(failed.info.code, response.status);
    }
    return failed;
}

// The retries of one call so far.
struct RetryState {
    // Steady-clock start of the call. The resuming budget is measured from here, and so is the
    // wait reported when resuming gives up.
    Clock::time_point start;
    int lastRetryCost = 0;  // what the last retry took from the quota; 0: no retry yet
    // Counts Resuming retries on their own, and serves as the attempt number for their backoff.
    // Resuming retries are not bounded by maxAttempts.
    int resumingRetries = 0;
    bool resumingGaveUp = false;  // the resuming budget ran out after at least one retry
};

// Used only for the log line. "?" covers a value outside the listed enumerators.
const char* failureName(HttpResponse::Failure failure) {
    using Failure = HttpResponse::Failure;
    switch (failure) {
        case Failure::None:
            return "None";
        case Failure::Resolve:
            return "Resolve";
        case Failure::Connect:
            return "Connect";
        case Failure::ConnectTimeout:
            return "ConnectTimeout";
        case Failure::Tls:
            return "Tls";
        case Failure::ReadTimeout:
            return "ReadTimeout";
        case Failure::Broken:
            return "Broken";
        case Failure::TooLarge:
            return "TooLarge";
        case Failure::CutOff:
            return "CutOff";
    }
    return "?";
}

class RdsDataClient final : public DataApiClient {
public:
    // An empty session token is dropped, so later code sees no token at all rather than an empty
    // one.
    explicit RdsDataClient(ClientConfig config) : config_(std::move(config)) {
        if (config_.credentials.sessionToken && config_.credentials.sessionToken->empty()) {
            config_.credentials.sessionToken.reset();
        }
        // An explicit override wins; otherwise the environment is consulted.
        const std::string override = config_.endpointOverride.empty()
                                         ? endpointOverrideFromEnvironment()
                                         : config_.endpointOverride;
        // A failed resolution is not thrown here. It is kept in endpoint_ and reported on each
        // call as InvalidEndpoint.
        endpoint_ = resolveEndpoint(config_.region, override, endpointVariantFromEnvironment());
        limits_.connectTimeout = config_.connectTimeout;
        limits_.readTimeout = config_.readTimeout;
        limits_.maxReplyBytes = config_.maxReplyBytes;
        limits_.caFile = config_.caFile;
        // A std::exception from building the transport becomes ClientInitError, so create()
        // reports construction failures as one type.
        try {
            transport_ = std::make_unique<HttpTransport>();
        } catch (const std::exception& error) {
            throw ClientInitError(error.what());
        }
    }

    ExecuteStatementOutcome executeStatement(const ExecuteStatementRequest& request) override;
    std::optional<ClientError> executeStatementInto(const ExecuteStatementRequest& request,
                                                    ReplySink& sink) override;

private:
    // Signs, sends and retries; a successful reply's body goes to `decode`
    // (std::optional<DecodeError>(const std::string& body)).
    template <typename Decode>
    std::optional<ClientError> call(const ExecuteStatementRequest& request, Decode decode);
    // The wait before the next attempt after `failed`, or nothing when the failure is reported.
    // Takes a retry's cost from the quota.
    std::optional<milliseconds> retryDelay(const FailedAttempt& failed, int attempt,
                                           int maxAttempts, RetryState& state);
    // The outcome of an attempt that the service answered with success.
    template <typename Decode>
    std::optional<ClientError> finishSuccess(const HttpResponse& response, Decode& decode,
                                             int lastRetryCost);
    void logAttempt(const AttemptInfo& attempt, const HttpResponse& response,
                    std::string_view serviceCode, std::optional<milliseconds> delay) const;
    // Dereferences endpoint_.endpoint. Every caller runs only after call() has checked that it is
    // set.
    std::string hostText() const { return endpoint_.endpoint->hostHeader; }
    ClientError transportError(const HttpResponse& response, int attempts) const;
    ClientError serviceError(const HttpResponse& response, ServiceErrorInfo info, int attempts,
                             bool resumingGaveUp, milliseconds waited) const;

    ClientConfig config_;
    EndpointResolution endpoint_;
    HttpLimits limits_;
    std::unique_ptr<HttpTransport> transport_;
    // One quota per client: retries on any call draw from the same pool that later calls on this
    // client rely on.
    RetryQuota quota_;
};

// Returns before building any text unless Info is enabled. The suffix checks a planned delay
// first, then success, where an empty body is noted because finishSuccess reports it as cut off.
// The invocation id is the same for every attempt of one call.
void RdsDataClient::logAttempt(const AttemptInfo& attempt, const HttpResponse& response,
                               std::string_view serviceCode,
                               std::optional<milliseconds> delay) const {
    if (!logEnabled(LogLevel::Info)) {
        return;
    }
    // Names what went where and what came back; never the request itself or its signature.
    std::string line = "ExecuteStatement attempt " + std::to_string(attempt.attempt) + " (max " +
                       std::to_string(attempt.maxAttempts) + ") to " + hostText() + ": ";
    line += response.status != 0 ? "HTTP " + std::to_string(response.status) : "no HTTP status";
    if (response.failure != HttpResponse::Failure::None) {
        line += std::string(", failed: ") + failureName(response.failure);
        if (!response.detail.empty()) {
            line += " (" + response.detail + ")";
        }
    } else if (!serviceCode.empty()) {
        line += ", error code ";
        line += serviceCode;
    }
    if (delay) {
        line += "; retrying in " + std::to_string(delay->count()) + " ms";
    } else if (isSuccess(response)) {
        line += response.body.empty() ? "; empty reply, not retried" : "; done";
    } else {
        line += "; not retried";
    }
    line += "; invocation id " + attempt.invocationId;
    logWrite(LogLevel::Info, line);
}

// ConnectTimeout and ReadTimeout become Kind::Timeout, TooLarge becomes Kind::Decode, and the rest
// stay Kind::Transport. The ReadTimeout, Broken and CutOff texts leave out the attempt count.
// Failure::None leaves the error blank; call() never passes it here.
ClientError RdsDataClient::transportError(const HttpResponse& response, int attempts) const {
    using Failure = HttpResponse::Failure;
    const std::string host = hostText();
    ClientError error;
    error.kind = ClientError::Kind::Transport;
    switch (response.failure) {
        case Failure::Resolve:
            error.typeName = "ResolveError";
            error.description = "Couldn't find " + host + ": the name does not resolve" +
                                attemptsNote(attempts) +
                                ". Check the region and the network connection.";
            break;
        case Failure::Connect:
            error.typeName = "ConnectError";
            error.description = "Couldn't connect to " + host + ": " + response.detail +
                                attemptsNote(attempts) + ".";
            break;
        case Failure::ConnectTimeout:
            error.kind = ClientError::Kind::Timeout;
            error.typeName = "ConnectTimeout";
            error.description = "Couldn't connect to " + host + " within " +
                                durationText(config_.connectTimeout) + attemptsNote(attempts) + ".";
            break;
        case Failure::Tls:
            error.typeName = "TlsError";
            error.description = "Couldn't set up a secure connection to " + host + ": " +
                                response.detail + attemptsNote(attempts) + ".";
            break;
        case Failure::ReadTimeout:
            error.kind = ClientError::Kind::Timeout;
            error.typeName = "ReadTimeout";
            error.description =
                "No reply from " + host + " within " + durationText(config_.readTimeout) + ".";
            break;
        case Failure::Broken:
            error.typeName = "ConnectionBroken";
            error.description = "The connection to " + host +
                                " failed before the reply was complete: " + response.detail + ".";
            break;
        case Failure::CutOff:
            error.typeName = "ReplyCutOff";
            error.httpStatus = response.status;
            error.description = cutOffDescription(host, response.detail);
            break;
        // The default 64 << 20 reads as "64 MiB". A limit that is not a whole number of MiB, such
        // as 1500000, is restated in bytes instead: "larger than 1500000 bytes".
        case Failure::TooLarge:
            error.kind = ClientError::Kind::Decode;
            error.typeName = "ReplyTooLarge";
            error.description = "The reply from " + host + " is larger than " +
                                std::to_string(config_.maxReplyBytes >> 20) +
                                " MiB; it was not read.";
            if (config_.maxReplyBytes % (1u << 20) != 0) {
                error.description = "The reply from " + host + " is larger than " +
                                    std::to_string(config_.maxReplyBytes) +
                                    " bytes; it was not read.";
            }
            break;
        case Failure::None:
            break;
    }
    return error;
}

// When resuming gave up, a dedicated message replaces the usual text and names the time waited.
// Otherwise an all-digit code is shown only as its status ("failed with HTTP 503"). A named code
// appears with its status, as in "BadRequestException (HTTP 400)", followed by the attempt count
// when above 1 and the service message when one is present.
ClientError RdsDataClient::serviceError(const HttpResponse& response, ServiceErrorInfo info,
                                        int attempts, bool resumingGaveUp,
                                        milliseconds waited) const {
    const std::string host = hostText();
    ClientError error;
    error.kind = ClientError::Kind::Service;
    error.code = std::move(info.code);
    error.message = std::move(info.message);
    error.typeName = error.code;
    error.httpStatus = response.status;
    const std::string status = "HTTP " + std::to_string(response.status);
    if (resumingGaveUp) {
        error.description = "The database behind " + host + " was still resuming after " +
                            durationText(waited) + " (" + error.code + ", tried " +
                            std::to_string(attempts) + " times); try again in a moment.";
        return error;
    }
    std::string text = "The request to " + host + " failed with ";
    text += ascii::isDigits(error.code) ? status : error.code + " (" + status + ")";
    if (attempts > 1) {
        text += " after " + std::to_string(attempts) + " attempts";
    }
    if (error.message && !error.message->empty()) {
        text += ": " + *error.message;
    }
    error.description = withFullStop(std::move(text));
    return error;
}

// The decode callback moves a successful decode into the captured `response`. A decode failure
// goes back to call(), which wraps it in a ClientError.
ExecuteStatementOutcome RdsDataClient::executeStatement(const ExecuteStatementRequest& request) {
    ExecuteStatementResponse response;
    std::optional<ClientError> error = call(request, [&](const std::string& body) {
        DecodeOutcome decoded = decodeExecuteStatementReply(body, body.capacity());
        if (auto* reply = std::get_if<ExecuteStatementResponse>(&decoded)) {
            response = std::move(*reply);
            return std::optional<DecodeError>();
        }
        return std::optional<DecodeError>(std::move(std::get<DecodeError>(decoded)));
    });
    if (error) {
        return std::move(*error);
    }
    return response;
}

// Decodes straight into `sink`. If decoding fails partway, the sink keeps whatever it had already
// received.
std::optional<ClientError> RdsDataClient::executeStatementInto(
    const ExecuteStatementRequest& request, ReplySink& sink) {
    return call(request, [&](const std::string& body) {
        return decodeExecuteStatementReply(body, body.capacity(), sink);
    });
}

// A Retry-class failure earns a backoff only if this attempt is below maxAttempts and the quota
// grants the cost. Attempt 3 of 3 therefore stops, and so does a refused quota. Resuming failures
// skip both limits and retry until resumingBudget has passed. Each wait is capped at the remaining
// budget: 38 s into a 40 s budget, an 8 s backoff shrinks to 2 s.
std::optional<milliseconds> RdsDataClient::retryDelay(const FailedAttempt& failed, int attempt,
                                                      int maxAttempts, RetryState& state) {
    if (failed.retryClass == RetryClass::Retry && attempt < maxAttempts &&
        quota_.acquire(failed.cost)) {
        state.lastRetryCost = failed.cost;
        return backoffDelay(attempt, config_.backoffBase, config_.maxBackoff, random01());
    }
    if (failed.retryClass == RetryClass::Resuming) {
        const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - state.start);
        if (elapsed < config_.resumingBudget) {
            ++state.resumingRetries;
            return std::min(backoffDelay(state.resumingRetries, config_.backoffBase,
                                         config_.maxBackoff, random01()),
                            config_.resumingBudget - elapsed);
        }
        // Set only after at least one Resuming retry. A budget already spent at the first failure
        // gives the plain service error.
        state.resumingGaveUp = state.resumingRetries > 0;
    }
    return std::nullopt;
}

// The empty-body check comes before the quota release, so a cut-off reply gives nothing back to
// the quota.
template <typename Decode>
std::optional<ClientError> RdsDataClient::finishSuccess(const HttpResponse& response,
                                                        Decode& decode, int lastRetryCost) {
    if (response.body.empty()) {
        // Every ExecuteStatement reply is a JSON object: an empty body is a reply that
        // was cut off after its headers, not an empty result.
        ClientError error;
        error.kind = ClientError::Kind::Transport;
        error.typeName = "ReplyCutOff";
        error.httpStatus = response.status;
        error.description = cutOffDescription(hostText(), "the headers");
        return error;
    }
    // Returns the last retry's cost, or kNoRetryIncrement when the call succeeded on its first
    // attempt. The release happens before decoding, so a decode failure still counts as success
    // for the quota.
    quota_.release(lastRetryCost > 0 ? lastRetryCost : RetryQuota::kNoRetryIncrement);
    std::optional<DecodeError> failed = decode(response.body);
    if (!failed) {
        return std::nullopt;
    }
    ClientError error;
    error.kind = ClientError::Kind::Decode;
    error.typeName = "DecodeError";
    error.httpStatus = response.status;
    error.description = "Couldn't read the reply from " + hostText() + ": " + failed->what + ".";
    return error;
}

// The endpoint is checked before anything else, so an unresolved endpoint fails every call without
// network traffic. The body is encoded once and resent unchanged.
template <typename Decode>
std::optional<ClientError> RdsDataClient::call(const ExecuteStatementRequest& request,
                                               Decode decode) {
    if (!endpoint_.endpoint) {
        ClientError error;
        error.kind = ClientError::Kind::Transport;
        error.typeName = "InvalidEndpoint";
        error.description = endpoint_.error;
        return error;
    }
    const Endpoint& endpoint = *endpoint_.endpoint;
    const std::string body = encodeExecuteStatementBody(request);
    // A maxAttempts of 0 or below still allows one attempt.
    const int maxAttempts = std::max(1, config_.maxAttempts);
    RetryState state;
    state.start = Clock::now();

    AttemptInfo attempt;
    attempt.invocationId = randomInvocationId();
    // The header's max is the configured limit, also when a resuming cluster takes more tries.
    attempt.maxAttempts = maxAttempts;
    // The loop has no bound of its own. It ends on success, or when retryDelay returns nothing.
    for (attempt.attempt = 1;; ++attempt.attempt) {
        const auto now = std::chrono::system_clock::now();
        // Every attempt is prepared and signed again with the current time, so a retry after a
        // long backoff carries a fresh date.
        attempt.amzDate = amzDate(
            std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
        const PreparedRequest prepared =
            prepareExecuteStatement(endpoint, config_.region, config_.credentials, body, attempt);
        const HttpResponse response =
            transport_->post(prepared.url, prepared.headers, body, limits_);

        if (isSuccess(response)) {
            logAttempt(attempt, response, {}, std::nullopt);
            return finishSuccess(response, decode, state.lastRetryCost);
        }
        FailedAttempt failed = classifyFailedAttempt(response);
        const std::optional<milliseconds> delay =
            retryDelay(failed, attempt.attempt, maxAttempts, state);
        // Logged before the sleep, so the log shows the planned delay even if the wait is long.
        logAttempt(attempt, response, failed.info.code, delay);
        if (delay) {
            std::this_thread::sleep_for(*delay);
            continue;
        }
        // A transport failure has no service reply to report, so it is described by its failure
        // kind.
        if (response.failure != HttpResponse::Failure::None) {
            return transportError(response, attempt.attempt);
        }
        return serviceError(response, std::move(failed.info), attempt.attempt, state.resumingGaveUp,
                            std::chrono::duration_cast<milliseconds>(Clock::now() - state.start));
    }
}

}  // namespace

// Fallback for other implementations: the whole reply is decoded into records first and then
// delivered. On error the sink receives nothing.
std::optional<ClientError> DataApiClient::executeStatementInto(
    const ExecuteStatementRequest& request, ReplySink& sink) {
    ExecuteStatementOutcome outcome = executeStatement(request);
    if (auto* error = std::get_if<ClientError>(&outcome)) {
        return std::move(*error);
    }
    deliverReply(std::get<ExecuteStatementResponse>(outcome), sink);
    return std::nullopt;
}

// May throw ClientInitError from the RdsDataClient constructor.
std::shared_ptr<DataApiClient> DataApiClient::create(ClientConfig config) {
    return std::make_shared<RdsDataClient>(std::move(config));
}

}  // namespace tarnwick::client
