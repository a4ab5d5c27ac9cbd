#include "http/transfer/curl_transfer.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "http/transfer/header_text.h"
#include "text/letter_case.h"

namespace trevolan::http {

using Clock = std::chrono::steady_clock;

struct CurlTransfer::State {
    // Request body, handed to libcurl by the read callback.
    text::ByteBlock requestBody;
    std::size_t requestOffset = 0;

    bool followsRedirects = true;
    TransferLimits limits;
    std::function<void()> waitHook;
    std::function<bool()> cancelHook;
    Clock::time_point startedAt{};

    bool connected = false;    // a connection stands and the request is going out
    bool requestSent = false;  // the whole request has been handed to the connection
    Clock::time_point lastActivity{};

    // The header block being received, and the final one.
    std::vector<std::string> blockLines;
    bool blockOpen = false;
    bool blockIsFinal = false;
    std::vector<std::string> finalLines;
    bool headersComplete = false;
    std::size_t headerBytes = 0;  // over every header block of the exchange

    text::ByteBlock body;
    std::size_t bodyTaken = 0;
    std::size_t bodyReceived = 0;  // of the final response, taken or not

    bool running = false;
    bool done = false;
    int curlCode = CURLE_OK;
    CallResult failure;  // set when this class ended the exchange itself
    bool bodyTooLarge = false;
    bool outOfMemory = false;
    bool totalLimitRanOut = false;
    char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

using State = CurlTransfer::State;

// libcurl already refuses a single header line over 100 KiB; this bounds the
// sum, so that endless header lines (or endless 1xx blocks) cannot grow the
// memory of a call.
constexpr std::size_t kMaxHeaderBytes = std::size_t{1} << 20;

NetworkCause causeOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return NetworkCause::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return NetworkCause::ConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
        return NetworkCause::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED:
        return NetworkCause::TlsFailed;
    default:
        return NetworkCause::Unknown;
    }
}

// The callbacks run inside libcurl, which is C: nothing may be thrown through
// them. Each catches what its allocations throw and stops the transfer by
// returning a count that differs from the one it was given.
void keepHeaderLine(State& s, std::string_view line);

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& s = *static_cast<State*>(user);
    const std::size_t length = size * count;
    s.lastActivity = Clock::now();
    s.headerBytes += length;
    if (s.headerBytes > kMaxHeaderBytes) {
        return 0;
    }
    try {
        keepHeaderLine(s, std::string_view(data, length));
    } catch (...) {
        s.outOfMemory = true;
        return 0;
    }
    return length;
}

void keepHeaderLine(State& s, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    if (line.substr(0, 5) == "HTTP/") {
        // A new response starts: an earlier block (1xx, a followed redirect,
        // an authentication round) and its body are not the caller's.
        s.blockLines.assign(1, std::string(line));
        s.blockOpen = true;
        s.blockIsFinal = false;
        s.body.clear();
        s.bodyTaken = 0;
        s.bodyReceived = 0;
        return;
    }
    if (!s.blockOpen) {
        return;  // trailers after a chunked body
    }
    if (line.empty()) {
        s.blockOpen = false;
        s.blockIsFinal = isFinalBlock(s.blockLines, s.followsRedirects);
        if (s.blockIsFinal) {
            s.finalLines = s.blockLines;
            s.headersComplete = true;
        }
        return;
    }
    s.blockLines.emplace_back(line);
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& s = *static_cast<State*>(user);
    const std::size_t length = size * count;
    s.lastActivity = Clock::now();
    if (!s.blockIsFinal) {
        return length;
    }
    // Bytes the caller has already taken count as well.
    if (length > s.limits.maxBodyBytes || s.bodyReceived > s.limits.maxBodyBytes - length) {
        s.bodyTooLarge = true;
        return 0;
    }
    const std::size_t had = s.body.size();
    try {
        s.body.resize(had + length);
    } catch (...) {
        s.outOfMemory = true;
        return 0;
    }
    std::memcpy(s.body.data() + had, data, length);
    s.bodyReceived += length;
    return length;
}

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
    auto& s = *static_cast<State*>(user);
    s.lastActivity = Clock::now();
    const std::size_t left = s.requestBody.size() - s.requestOffset;
    const std::size_t n = std::min(left, size * count);
    if (n > 0) {
        std::memcpy(buffer, s.requestBody.data() + s.requestOffset, n);
    }
    s.requestOffset += n;
    if (s.requestOffset == s.requestBody.size()) {
        s.requestSent = true;
    }
    return n;
}

// A redirect that keeps the method (307, 308) sends the body again.
int onSeek(void* user, curl_off_t offset, int origin) noexcept {
    auto& s = *static_cast<State*>(user);
    if (origin != SEEK_SET || offset < 0 || static_cast<std::size_t>(offset) > s.requestBody.size()) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    s.requestOffset = static_cast<std::size_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// Called once a connection stands (new or reused), just before the request goes out.
int onConnected(void* user, char*, char*, int, int) noexcept {
    auto& s = *static_cast<State*>(user);
    s.connected = true;
    s.lastActivity = Clock::now();
    if (s.requestBody.empty()) {
        s.requestSent = true;
    }
    return CURL_PREREQFUNC_OK;
}

}  // namespace

CurlTransfer::CurlTransfer(CURLM* lentMulti) : m_state(std::make_unique<State>()), m_handle(lentMulti) {
    CURL* e = m_handle.easy();
    if (e == nullptr) {
        return;
    }
    State* s = m_state.get();
    // A shared multi handle may report another transfer's end; this finds its state.
    curl_easy_setopt(e, CURLOPT_PRIVATE, s);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, s);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, s);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, s);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &onSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, s);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, s);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s->errorText);
    // Library code stays quiet and never takes signals (time-outs are ours).
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L);
    // Only plain and secure HTTP, for the first request and every redirect.
    // A libcurl that cannot be told so is not used at all.
    m_protocolsLimited = curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                         curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // The status line must read "HTTP/1.1 200 OK": HTTP/2 has no reason phrase.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // The tunnel's "200 Connection established" is not the server's answer.
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Headers set for the server stay off a proxy's CONNECT and vice versa.
    curl_easy_setopt(e, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
}

CurlTransfer::~CurlTransfer() = default;
CurlTransfer::CurlTransfer(CurlTransfer&&) noexcept = default;
CurlTransfer& CurlTransfer::operator=(CurlTransfer&&) noexcept = default;

void CurlTransfer::setWaitHook(std::function<void()> hook) {
    m_state->waitHook = std::move(hook);
}

void CurlTransfer::setCancelHook(std::function<bool()> hook) {
    m_state->cancelHook = std::move(hook);
}

namespace {

// Whether one of the lines sets the header, as "Name: value" or "Name;".
bool setsHeader(const std::vector<std::string>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.size() > name.size() &&
               text::equalsIgnoringCase(std::string_view(line).substr(0, name.size()), name) &&
               (line[name.size()] == ':' || line[name.size()] == ';');
    });
}

bool setText(CURL* e, CURLoption option, const std::string* value) {
    return curl_easy_setopt(e, option, value != nullptr ? value->c_str() : nullptr) == CURLE_OK;
}

const std::string* userOf(const Credentials& credentials) {
    return credentials ? &credentials->first : nullptr;
}

const std::string* passwordOf(const Credentials& credentials) {
    return credentials ? &credentials->second : nullptr;
}

}  // namespace

CallResult CurlTransfer::setRequest(const RequestSetup& setup) {
    // "Name:" with nothing after it keeps libcurl from sending a header of its own.
    std::vector<std::string> serverLines = setup.serverHeaders;
    for (const char* name : {"Accept", "Content-Type"}) {
        if (!setsHeader(serverLines, name)) {
            serverLines.push_back(std::string(name) + ":");
        }
    }
    serverLines.emplace_back("Expect:");
    CURL* e = easy();
    const bool ok = m_handle.setServerHeaders(serverLines) && m_handle.setProxyHeaders(setup.proxyHeaders) &&
                    curl_easy_setopt(e, CURLOPT_URL, setup.url.c_str()) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_PROXY, setup.proxyUrl.c_str()) == CURLE_OK &&
                    setText(e, CURLOPT_USERNAME, userOf(setup.serverCredentials)) &&
                    setText(e, CURLOPT_PASSWORD, passwordOf(setup.serverCredentials)) &&
                    setText(e, CURLOPT_PROXYUSERNAME, userOf(setup.proxyCredentials)) &&
                    setText(e, CURLOPT_PROXYPASSWORD, passwordOf(setup.proxyCredentials)) &&
                    curl_easy_setopt(e, CURLOPT_HTTPAUTH, setup.authSchemes) == CURLE_OK &&
                    curl_easy_setopt(e, CURLOPT_PROXYAUTH, setup.authSchemes) == CURLE_OK;
    return ok ? CallResult::success() : CallResult::failure(ErrorCode::Internal, "libcurl refused a request option");
}

void CurlTransfer::setMethod(const std::string& name, bool sendsBody) {
    CURL* e = easy();
    // A reused handle still carries the previous request's method.
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(e, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (name == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        return;
    }
    if (sendsBody || name == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    }
    if (name != "GET" && name != "POST") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, name.c_str());
    } else if (name == "GET" && sendsBody) {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "GET");
    }
}

CallResult CurlTransfer::begin(text::ByteBlock body, bool sendsBody, bool followsRedirects,
                               const TransferLimits& limits) {
    if (!valid()) {
        return CallResult::failure(ErrorCode::Internal, "no libcurl handle");
    }
    if (m_state->running) {
        return CallResult::failure(ErrorCode::InvalidState, "an exchange is already running");
    }
    State& s = *m_state;
    auto waitHook = std::move(s.waitHook);
    auto cancelHook = std::move(s.cancelHook);
    s = State{};
    s.waitHook = std::move(waitHook);
    s.cancelHook = std::move(cancelHook);
    s.requestBody = sendsBody ? std::move(body) : text::ByteBlock{};
    s.followsRedirects = followsRedirects;
    s.limits = limits;
    s.startedAt = Clock::now();
    s.lastActivity = s.startedAt;

    CURL* e = easy();
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.errorText);
    // Always a known size: a POST without body must say "Content-Length: 0"
    // rather than fall back to a chunked upload.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.requestBody.size()));
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, followsRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    if (!m_handle.attach()) {
        return CallResult::failure(ErrorCode::Internal, "cannot start the exchange");
    }
    s.running = true;
    return CallResult::success();
}

namespace {

void markDone(CurlTransfer::State& s, int curlCode) {
    s.curlCode = curlCode;
    s.done = true;
    s.running = false;
}

}  // namespace

void CurlTransfer::finish(int curlCode) {
    markDone(*m_state, curlCode);
    m_handle.detach();
}

void CurlTransfer::abort(CallResult why) {
    if (m_state->done) {
        return;
    }
    m_state->failure = std::move(why);
    finish(CURLE_ABORTED_BY_CALLBACK);
}

namespace {

TransferStage stageOf(const State& s) {
    return s.headersComplete ? TransferStage::ReceivingBody
           : s.requestSent   ? TransferStage::AwaitingHeaders
                             : TransferStage::Connecting;
}

}  // namespace

bool CurlTransfer::cancelRequested() {
    State& s = *m_state;
    if (!s.cancelHook) {
        return false;
    }
    try {
        if (!s.cancelHook()) {
            return false;
        }
        abort(CallResult::failure(ErrorCode::Cancelled, "cancelled"));
    } catch (...) {
        abort(CallResult::failure(ErrorCode::Internal, "the cancel hook failed"));
    }
    return true;
}

void CurlTransfer::runWaitHook() {
    try {
        m_state->waitHook();
    } catch (...) {
        // The hook is the caller's code; what it throws must not leave the
        // request function, and the exchange cannot go on without it.
        abort(CallResult::failure(ErrorCode::Internal, "the wait hook failed"));
    }
}

// One turn of the loop: run the transfers, record those that ended, check the
// time limits, wait for the network, let the caller's wait hook run. It ends
// when the exchange is over, the caller's point is reached, or the caller's
// cancel hook asks.
CallResult CurlTransfer::pumpUntil(const std::function<bool()>& reached) {
    State& s = *m_state;
    if (!s.running && !s.done) {
        return CallResult::failure(ErrorCode::InvalidState, "no exchange was begun");
    }
    auto lastHook = Clock::now();
    while (!s.done && !reached() && !cancelRequested()) {
        if (!runTransfers()) {
            break;
        }
        recordEndedTransfers();
        if (s.done) {
            break;
        }
        if (reached()) {
            // Data that keeps coming holds off the idle limits, never the
            // total one: a body that flows for ever ends there too.
            static_cast<void>(waitWithinLimits());
            break;
        }
        const std::optional<long> waitMs = waitWithinLimits();
        if (!waitMs) {
            break;
        }
        curl_multi_poll(m_handle.multi(), nullptr, 0, static_cast<int>(*waitMs), nullptr);
        runWaitHookWhenDue(lastHook);
    }
    if (s.done) {
        m_handle.detach();
    }
    return CallResult::success();
}

bool CurlTransfer::runTransfers() {
    int stillRunning = 0;
    if (curl_multi_perform(m_handle.multi(), &stillRunning) != CURLM_OK) {
        abort(CallResult::failure(ErrorCode::Internal, "libcurl multi interface failed"));
        return false;
    }
    return true;
}

void CurlTransfer::recordEndedTransfers() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_handle.multi(), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        if (message->easy_handle == easy()) {
            finish(message->data.result);
        } else if (void* other = nullptr;
                   curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &other) == CURLE_OK && other) {
            // Another exchange on the same pool (one that a wait hook began
            // inside this one's wait, or the other way round) ended: keep its
            // result for it; it detaches itself when it next looks.
            markDone(*static_cast<State*>(other), message->data.result);
        }
    }
}

namespace {

// A time limit the exchange is under, and when it runs out.
struct RunningLimit {
    Clock::time_point runsOutAt;
    long ms;
    bool idle;  // no data for `ms`, rather than the whole exchange
};

// The idle limit of the phase the exchange is in; connecting is bounded by
// libcurl's own connect time-out.
std::optional<RunningLimit> idleLimit(const State& s) {
    const long idleMs = !s.connected ? 0 : (s.requestSent ? s.limits.receiveMs : s.limits.sendMs);
    if (idleMs <= 0) {
        return std::nullopt;
    }
    return RunningLimit{s.lastActivity + std::chrono::milliseconds(idleMs), idleMs, true};
}

// The total limit bounds the whole exchange, whatever trickles in.
std::optional<RunningLimit> totalLimit(const State& s) {
    if (s.limits.totalMs <= 0) {
        return std::nullopt;
    }
    return RunningLimit{s.startedAt + std::chrono::milliseconds(s.limits.totalMs), s.limits.totalMs, false};
}

}  // namespace

std::optional<long> CurlTransfer::waitWithinLimits() {
    State& s = *m_state;
    const auto now = Clock::now();
    // The wait hook runs about every 50 ms; without one, a cancel hook is
    // still asked four times a second.
    long waitMs = s.waitHook ? 50 : 250;
    for (const std::optional<RunningLimit>& limit : {idleLimit(s), totalLimit(s)}) {
        if (!limit) {
            continue;
        }
        if (now >= limit->runsOutAt) {
            CallResult late =
                CallResult::failure(failureCodeAt(stageOf(s)),
                                    limit->idle ? "timed out after " + std::to_string(limit->ms) + " ms without data"
                                                : "not done within " + std::to_string(limit->ms) + " ms");
            late.cause = NetworkCause::TimedOut;
            s.totalLimitRanOut = !limit->idle;
            abort(std::move(late));
            return std::nullopt;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit->runsOutAt - now).count() + 1;
        waitMs = std::min<long>(waitMs, static_cast<long>(left));
    }
    return waitMs;
}

void CurlTransfer::runWaitHookWhenDue(Clock::time_point& lastRun) {
    if (m_state->waitHook && Clock::now() - lastRun >= std::chrono::milliseconds(50)) {
        lastRun = Clock::now();
        runWaitHook();
    }
}

CallResult CurlTransfer::waitRequestSent() {
    if (auto r = pumpUntil([this] { return m_state->requestSent || m_state->headersComplete; }); !r) {
        return r;
    }
    return m_state->requestSent || m_state->headersComplete ? CallResult::success() : outcome();
}

CallResult CurlTransfer::waitHeaders() {
    if (auto r = pumpUntil([this] { return m_state->headersComplete; }); !r) {
        return r;
    }
    return m_state->headersComplete ? CallResult::success() : outcome();
}

void CurlTransfer::waitBodyData() {
    pumpUntil([this] { return bufferedBytes() > 0; });
}

CallResult CurlTransfer::runToEnd() {
    if (auto r = pumpUntil([] { return false; }); !r) {
        return r;
    }
    return outcome();
}

std::size_t CurlTransfer::bufferedBytes() const {
    return m_state->body.size() - m_state->bodyTaken;
}

std::size_t CurlTransfer::takeBody(std::uint8_t* destination, std::size_t capacity) {
    State& s = *m_state;
    const std::size_t n = std::min(capacity, bufferedBytes());
    if (n > 0) {
        std::memcpy(destination, s.body.data() + s.bodyTaken, n);
    }
    s.bodyTaken += n;
    if (s.bodyTaken == s.body.size()) {
        s.body.clear();
        s.bodyTaken = 0;
    }
    return n;
}

const text::ByteBlock& CurlTransfer::body() const {
    return m_state->body;
}

text::ByteBlock CurlTransfer::takeWholeBody() {
    State& s = *m_state;
    text::ByteBlock all = std::move(s.body);
    s.body = {};
    if (s.bodyTaken > 0) {
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(s.bodyTaken));
        s.bodyTaken = 0;
    }
    return all;
}

bool CurlTransfer::finished() const {
    return m_state->done;
}

CallResult CurlTransfer::outcome() const {
    const State& s = *m_state;
    if (!s.done || s.curlCode == CURLE_OK) {
        return CallResult::success();
    }
    if (!s.failure.ok()) {
        return s.failure;
    }
    if (s.bodyTooLarge) {
        return CallResult::failure(ErrorCode::BodyTooLarge,
                                   "the body is longer than " + std::to_string(s.limits.maxBodyBytes) + " bytes");
    }
    if (s.outOfMemory) {
        return CallResult::failure(ErrorCode::Internal, "out of memory while receiving");
    }
    const auto code = static_cast<CURLcode>(s.curlCode);
    std::string why = curl_easy_strerror(code);
    if (s.errorText[0] != '\0') {
        why += ": ";
        why += s.errorText;
    }
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
        return CallResult::failure(ErrorCode::InvalidArgument, why);
    }
    if (code == CURLE_OUT_OF_MEMORY || code == CURLE_BAD_FUNCTION_ARGUMENT) {
        return CallResult::failure(ErrorCode::Internal, why);
    }
    CallResult failed = CallResult::failure(failureCodeAt(stageOf(s)), why);
    failed.cause = causeOf(code);
    return failed;
}

bool CurlTransfer::headersComplete() const {
    return m_state->headersComplete;
}

const std::vector<std::string>& CurlTransfer::headerLines() const {
    return m_state->finalLines;
}

bool CurlTransfer::totalLimitRanOut() const {
    return m_state->totalLimitRanOut;
}

int CurlTransfer::statusCode() const {
    return m_state->finalLines.empty() ? 0 : parseStatusLine(m_state->finalLines.front()).code;
}

}  // namespace trevolan::http
