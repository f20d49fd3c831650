/*
 * Keeps a WebSocket open to the engine on this computer for its events and sends it lookups and
 * edits over HTTP. Connecting stores the secret and port that both channels use, so a request made
 * before that, or after disconnecting, fails with a bad-URL error. Socket callbacks are posted to
 * the main context and carry the generation they were started under; opening or disconnecting
 * raises the generation, which makes late results of an older socket harmless. Lost connections
 * are retried with growing delays up to a limit. Source edits take a separate request path that
 * can ask afterwards whether an unanswered edit was applied.
 */
#include "Plivar/Engine/EngineClient.hpp"

#include "Plivar/Models/EngineError.hpp"
#include "Plivar/Models/EngineMessage.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Uuid.hpp"

#include <glib.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace plivar {

namespace {

// Shared by the WebSocket and HTTP addresses, so both channels reach the same host.
constexpr std::string_view kHost = "localhost";

// Percent-encodes every byte of `text` outside the ASCII letters and digits
// and `allowed`, as "%" and two uppercase hexadecimal digits.
std::string percentEncoded(std::string_view text, std::string_view allowed)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char character : text) {
        // The shift below needs an unsigned value: a plain char may be negative for bytes above
        // 0x7F and would index outside kHex. The two bytes of "é", C3 and A9, become "%C3%A9".
        const auto byte = static_cast<unsigned char>(character);
        if (g_ascii_isalnum(character) || allowed.find(character) != std::string_view::npos) {
            result += character;
        } else {
            result += '%';
            result += kHex[byte >> 4];
            result += kHex[byte & 0x0F];
        }
    }
    return result;
}

// A file path as one path segment: what may stand in a URL path stays, the
// slash included in what is encoded.
std::string encodedFilePath(const std::string& file)
{
    // Ill-formed text, or text with a NUL byte inside, is refused before any request is made. A
    // valid path stays one segment: "src/app/page.tsx" becomes "src%2Fapp%2Fpage.tsx".
    if (!g_utf8_validate(file.data(), static_cast<gssize>(file.size()), nullptr))
        throw URLError::badURL();
    return percentEncoded(file, "-._~!$&'()*+,=:@");
}

// Oids are [A-Za-z0-9_-] as the engine makes them; anything else is
// encoded, dots included, so an oid can never name another path ("..").
std::string encodedOid(const std::string& oid)
{
    return percentEncoded(oid, "-_");
}

// Checks the syntax alone, with percent escapes left as they are; it says nothing about whether
// anyone answers there.
bool isUsableAddress(const std::string& address)
{
    return g_uri_is_valid(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
}

// Adds the closing bracket, so labels must end with an open one: "Move failed (HTTP " and 500 give
// "Move failed (HTTP 500)".
std::string failureMessage(std::string_view label, int status)
{
    return std::string(label) + std::to_string(status) + ")";
}

// Raises EngineError for a status of 400 or more: the engine's own "error"
// text when the body is an error object, else the label and the status.
void throwIfEngineError(const HttpResponse& response, std::string_view failureLabel)
{
    if (response.status < 400)
        return;
    // A body that is not an error object must not hide the HTTP failure behind a decoding error,
    // so that error is swallowed and the label is used instead.
    std::optional<ErrorResponse> engineError;
    try {
        engineError = decodeJsonText<ErrorResponse>(response.body);
    } catch (const DecodingError&) {
    }
    if (!engineError)
        throw EngineError::apiError(failureMessage(failureLabel, response.status));
    // Files changed outside get an error kind of their own that carries their list, so a caller
    // can tell this case from a plain refusal.
    if (!engineError->changedOutside.empty())
        throw EngineError::filesChangedOutside(engineError->error, engineError->changedOutside);
    throw EngineError::apiError(engineError->error);
}

std::string encodedBody(const OrderedJson& body)
{
    // dump throws on strings that are not valid UTF-8; callers see that as an EncodingError and
    // not as an exception of the JSON library.
    try {
        return body.dump();
    } catch (const OrderedJson::exception& error) {
        throw EncodingError(error.what());
    }
}

// A 404 is an answer here, "nothing known under this oid". Other statuses go to the decoder as
// they are.
template <class T>
std::optional<T> decodedUnless404(const HttpResponse& response)
{
    if (response.status == 404)
        return std::nullopt;
    return decodeJsonText<T>(response.body);
}

template <class T>
T decodedUnlessEngineError(const HttpResponse& response, std::string_view failureLabel)
{
    // The status has to be checked first, or an error object would be decoded as a T and the
    // engine's message lost.
    throwIfEngineError(response, failureLabel);
    return decodeJsonText<T>(response.body);
}

// An absent value leaves the key out altogether instead of sending null.
void setOptional(OrderedJson& object, const char* key, const std::optional<std::string>& value)
{
    if (value)
        object[key] = *value;
}

} // namespace

// Doubles from one second, in nanoseconds: attempt 1 waits 1 s, attempt 2 waits 2 s, attempt 5
// waits 16 s. Attempts below 1 count as the first. The exponent stops at 34 because 10^9 shifted
// by 35 no longer fits into 64 bits.
std::uint64_t EngineClient::defaultReconnectDelay(std::int64_t attempt)
{
    const std::int64_t exponent = std::clamp<std::int64_t>(attempt - 1, 0, 34);
    return 1'000'000'000ULL << exponent;
}

// An empty delay provider selects defaultReconnectDelay, and a null logger selects the shared one.
EngineClient::EngineClient(std::shared_ptr<HttpTransporting> session,
    std::shared_ptr<WebSocketTaskCreating> webSocketFactory, ReconnectDelayProvider reconnectDelayProvider,
    ChaosDiagnosticsLogger* logger)
    : session_(std::move(session))
    , webSocketFactory_(std::move(webSocketFactory))
    , reconnectDelayProvider_(reconnectDelayProvider ? std::move(reconnectDelayProvider) : defaultReconnectDelay)
    , logger_(logger ? *logger : ChaosDiagnosticsLogger::shared())
{
}

EngineClient::~EngineClient()
{
    // Callbacks already posted to the main context may still run after this. They hold a weak
    // pointer to `lifetime_` and test it before they touch the client.
    reconnectTask_.cancel();
    if (auto task = std::exchange(webSocketTask_, nullptr))
        task->close(WebSocketTasking::goingAway, std::nullopt);
}

// ---------------------------------------------------------------------------
// Connection

Task<void> EngineClient::connect(int port, std::string secret)
{
    // Must be stored before open, which sends it with the handshake.
    secret_ = std::move(secret);
    open(port, true);
    co_return;
}

// Common to a fresh connect and a retry. Just the fresh one resets the retry count; a retry keeps
// it, so that the delays go on growing and the limit can be reached.
void EngineClient::open(int port, bool resetRetryCount)
{
    reconnectTask_.cancel();
    if (webSocketTask_)
        webSocketTask_->close(WebSocketTasking::goingAway, std::nullopt);
    // Until the new socket's handshake succeeds there is no connection.
    setConnected(false);
    // From here on, whatever the previous socket still delivers carries an old generation and is
    // dropped.
    ++connectionGeneration_;
    currentPort_ = port;
    if (resetRetryCount)
        retryCount_ = 0;

    const std::string address = "ws://" + std::string(kHost) + ":" + std::to_string(port) + "/ws";
    if (!isUsableAddress(address))
        throw URLError::badURL();

    webSocketTask_ = webSocketFactory_->makeWebSocketTask(address, authorization());
    const auto generation = connectionGeneration_;
    // The callbacks capture a raw `this`, so they need this weak pointer to learn whether the
    // client still exists.
    std::weak_ptr<char> alive = lifetime_;
    // The connection counts as up only once the handshake has succeeded; a
    // refused or failed handshake ends in a receive error instead.
    webSocketTask_->start([this, alive, generation] {
        // Both conditions are tested when the posted function runs, not when it is posted, since
        // the client may be gone or reconnected in between. `alive` comes first because reading
        // the generation already goes through `this`.
        postToMainContext([this, alive, generation] {
            if (!alive.expired() && generation == connectionGeneration_)
                setConnected(true);
        });
    });
    // Receiving is armed without waiting for the handshake, because a refused one is reported
    // through this receive.
    receiveNext(generation);
}

void EngineClient::disconnect()
{
    // Raised before the socket is closed, so the error the closing may cause is stale and does not
    // start a reconnect.
    ++connectionGeneration_;
    reconnectTask_.cancel();
    if (auto task = std::exchange(webSocketTask_, nullptr))
        task->close(WebSocketTasking::goingAway, std::nullopt);
    // Without a port, address throws, so later HTTP requests fail instead of reaching the engine
    // just left.
    currentPort_.reset();
    secret_.clear();
    setConnected(false);
    retryCount_ = 0;
}

// Built anew for each request and socket, so it carries the secret of the latest connect.
std::vector<std::pair<std::string, std::string>> EngineClient::authorization() const
{
    return { { "Authorization", "Bearer " + secret_ } };
}

// Asks for a single message. The loop exists because handleReceiveResult calls this again after
// each message it has handled.
void EngineClient::receiveNext(std::uint64_t generation)
{
    std::weak_ptr<char> alive = lifetime_;
    webSocketTask_->receive([this, alive, generation](WebSocketReceiveResult result) {
        postToMainContext([this, alive, generation, result = std::move(result)]() mutable {
            if (!alive.expired())
                handleReceiveResult(generation, std::move(result));
        });
    });
}

void EngineClient::handleReceiveResult(std::uint64_t generation, WebSocketReceiveResult result)
{
    // Compared before anything is changed, so the error of a replaced socket cannot mark the new
    // connection as down.
    if (generation != connectionGeneration_)
        return;
    // An error ends this socket's loop: no further receive is armed, and the reconnect rule takes
    // over.
    if (std::holds_alternative<std::exception_ptr>(result)) {
        setConnected(false);
        runReconnectRule(generation);
        return;
    }
    // A message received, not the handshake, clears the count. An engine that accepts the socket
    // and drops it at once therefore still runs into the retry limit.
    retryCount_ = 0;
    handleMessage(std::get<WebSocketMessage>(result));
    // A subscriber may have reconnected or disconnected meanwhile; the new
    // socket runs its own loop.
    if (webSocketTask_ && generation == connectionGeneration_)
        receiveNext(generation);
}

// A frame that cannot be read is dropped without a report and the receive loop goes on, so one bad
// frame does not cost the connection.
void EngineClient::handleMessage(const WebSocketMessage& message)
{
    // Text and binary frames carry the same JSON.
    EngineMessage envelope;
    Json payload = Json::object();
    try {
        envelope = decodeJsonText<EngineMessage>(message.data);
        // This holds for the events without a record too: "hmr:update" needs at least an empty
        // payload object to be passed on.
        if (!envelope.payload)
            return;
        for (const auto& [key, value] : *envelope.payload)
            payload[key] = toJson(value);
    } catch (const std::exception&) {
        return;
    }

    const std::string& type = envelope.type;
    // Each record is decoded completely before its signal is emitted, so subscribers do not see
    // half-read events. A type not listed here falls through and is ignored.
    try {
        if (type == "engine:ready") {
            const auto event = decodeJson<EngineReadyEvent>(payload);
            engineReady_.emit(event);
        } else if (type == "engine:error") {
            const auto event = decodeJson<EngineErrorEvent>(payload);
            engineError_.emit(event);
        } else if (type == "engine:notice") {
            const auto event = decodeJson<EngineNoticeEvent>(payload);
            engineNotice_.emit(event);
        } else if (type == "file:changed") {
            const auto event = decodeJson<FileChangedEvent>(payload);
            fileChanged_.emit(event);
        } else if (type == "file:conflict") {
            const auto event = decodeJson<FileConflictEvent>(payload);
            fileConflict_.emit(event);
        } else if (type == "index:updated") {
            const auto event = decodeJson<IndexUpdatedEvent>(payload);
            indexUpdated_.emit(event);
        } else if (type == "route:recovered") {
            const auto event = decodeJson<RouteRecoveredEvent>(payload);
            routeRecovered_.emit(event);
        } else if (type == "window:raise") {
            // This event and the other bare emits below carry no record; their type alone is the
            // message.
            windowRaiseRequested.emit();
        } else if (type == "project:taken-over") {
            projectTakenOver.emit();
        } else if (type == "hmr:update") {
            hotReload_.emit();
        } else if (type == "perf:trace") {
            const auto event = decodeJson<PerfTraceEvent>(payload);
            perfTrace_.emit(event);
        }
    } catch (const DecodingError&) {
        // A payload that is not its record is dropped like any other bad frame.
    }
}

void EngineClient::runReconnectRule(std::uint64_t generation)
{
    // The count covers attempts already scheduled, so giving up is reported when the last allowed
    // one has failed too. The port is kept, and a new connect starts again from zero.
    if (retryCount_ >= maxRetries) {
        if (currentPort_)
            reportGivingUp(*currentPort_);
        return;
    }
    if (!currentPort_)
        return;
    // Raised before the delay is asked for, so the provider sees 1 for the first attempt.
    ++retryCount_;
    // The provider answers in nanoseconds while the timer takes milliseconds: 1,500,001 ns becomes
    // 2 ms, where plain division would give 1 ms.
    const auto nanoseconds = reconnectDelayProvider_(retryCount_);
    // Rounded up so that a delay is never cut short.
    const auto delay = std::chrono::milliseconds((nanoseconds + 999'999) / 1'000'000);
    reconnectTask_.start(reconnectAttempt(delay, generation, *currentPort_));
}

Task<void> EngineClient::reconnectAttempt(std::chrono::milliseconds delay, std::uint64_t generation, int port)
{
    // A cancelled wait (connect, disconnect, a newer attempt, or the client
    // going away) ends here with TaskCancelled.
    co_await sleepFor(delay);
    // The wait gave others time to act, so the attempt goes ahead only if the generation and port
    // are unchanged and no connection is up.
    if (connectionGeneration_ != generation || isConnected_ || currentPort_ != port)
        co_return;
    try {
        // Passing false keeps the retry count. A bad address ends the attempt quietly, because
        // nobody awaits this task to receive the error.
        open(port, false);
    } catch (const URLError&) {
    }
}

// Emits on a real change alone, and after the flag is set, so a subscriber that reads the state
// from its handler gets the new value.
void EngineClient::setConnected(bool connected)
{
    if (isConnected_ == connected)
        return;
    isConnected_ = connected;
    isConnectedChanged.emit();
}

// Writes the log entry before the signal, so it is recorded whatever the subscribers do in
// response.
void EngineClient::reportGivingUp(int port)
{
    logger_.record("app.engine.connection-lost",
        "Lost the connection to the engine; gave up after " + std::to_string(maxRetries) + " reconnect attempts",
        { { "port", std::to_string(port) }, { "attempts", std::to_string(maxRetries) } });
    connectionGaveUp.emit(port);
}

// ---------------------------------------------------------------------------
// HTTP transport

std::string EngineClient::address(const std::string& path) const
{
    // No port means not connected. `path` must start with a slash and be percent-encoded already;
    // it is appended unchanged and the check below does not repair it.
    if (!currentPort_)
        throw URLError::badURL();
    std::string result = "http://" + std::string(kHost) + ":" + std::to_string(*currentPort_) + path;
    if (!isUsableAddress(result))
        throw URLError::badURL();
    return result;
}

Task<HttpResponse> EngineClient::get(std::string path)
{
    HttpRequest request;
    request.method = HttpRequest::Method::get;
    request.url = address(path);
    request.headers = authorization();
    // The local copy keeps the session alive while the request is suspended, even if the client is
    // destroyed meanwhile.
    auto session = session_;
    co_return co_await session->send(std::move(request));
}

// For requests that need no settling after a lost answer, such as lookups, the move preflight and
// the dev server restart. Source edits go through postMutation.
Task<HttpResponse> EngineClient::post(std::string path, OrderedJson body)
{
    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = address(path);
    request.headers = authorization();
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = encodedBody(body);
    request.timeout = postTimeout;
    auto session = session_;
    co_return co_await session->send(std::move(request));
}

// Sends a request that changes files, with an id under which its outcome can be asked for later
// and a deadline after which it is not to be applied.
Task<HttpResponse> EngineClient::postMutation(std::string path, OrderedJson body)
{
    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = address(path);
    const std::string requestId = randomUuid();
    // Wall-clock milliseconds since the epoch, because another process has to compare the value; a
    // steady clock has no meaning outside this computer's uptime. It lies as far ahead as the
    // request's own timeout.
    const auto deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
        (std::chrono::system_clock::now() + postTimeout).time_since_epoch());
    request.headers = authorization();
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Plivar-Request-Id", requestId);
    request.headers.emplace_back("Plivar-Request-Deadline", std::to_string(deadline.count()));
    request.body = encodedBody(body);
    request.timeout = postTimeout;
    auto session = session_;
    std::exception_ptr lost;
    // The error is kept and handled after the block because co_await is not allowed inside a catch
    // handler. A response with an error status is no exception and is returned as it is.
    try {
        co_return co_await session->send(std::move(request));
    } catch (const GioError&) {
        lost = std::current_exception();
    }
    // The edit may have been applied although its answer never came.
    auto settling = settle(requestId);
    // A settled outcome stands in for the lost response, so the caller handles it as if the first
    // answer had arrived.
    if (auto settled = co_await std::move(settling))
        co_return std::move(*settled);
    // The outcome is unknown or the edit was not applied, so the caller gets the original
    // transport error, not one from settling.
    std::rethrow_exception(lost);
}

// Asks the engine what became of the request with this id. Yields the recorded response when it
// was completed, and none in the other cases it can tell apart.
Task<std::optional<HttpResponse>> EngineClient::settle(std::string requestId)
{
    HttpRequest request;
    request.method = HttpRequest::Method::post;
    request.url = address("/api/request-outcome");
    request.headers = authorization();
    request.headers.emplace_back("Content-Type", "application/json");
    OrderedJson body = OrderedJson::object();
    body["requestId"] = requestId;
    request.body = encodedBody(body);
    // Has a limit of its own, since the caller has already waited for the edit itself.
    request.timeout = settleTimeout;
    auto session = session_;
    try {
        const HttpResponse response = co_await session->send(std::move(request));
        if (response.status != 200)
            co_return std::nullopt;
        // The answer {"state":"completed","status":200,"body":{"ok":true}} becomes a response with
        // status 200 and the text {"ok":true}. A missing part, or a status that is no integer,
        // counts as no outcome.
        const Json settled = parseJsonText(response.body);
        // "abandoned": never applied, and refused should it still arrive.
        if (settled.value("state", "") != "completed" || !settled.contains("status") || !settled.contains("body")
            || !settled["status"].is_number_integer())
            co_return std::nullopt;
        co_return HttpResponse { settled["status"].get<int>(), settled["body"].dump() };
    } catch (const TaskCancelled&) {
        // Listed before the broader handler, so a cancelled task stays cancelled instead of
        // reporting a failed edit.
        throw;
    } catch (const std::exception&) {
        // No answer either: the deadline keeps the edit from being applied
        // later, so the failure stands.
        co_return std::nullopt;
    }
}

// The common path of the edits that answer with an EditResult: send, check the HTTP status, then
// check the result's own flag. Both kinds of refusal leave as EngineError.
Task<EditResult> EngineClient::postEdit(std::string path, OrderedJson body, std::string_view failureLabel)
{
    // A coroutine keeps just the view, not the characters behind it. The copy holds the text
    // across the await.
    const std::string label(failureLabel);
    const HttpResponse response = co_await postMutation(std::move(path), std::move(body));
    throwIfEngineError(response, label);
    // The parsed JSON is kept beside the decoded result because the error text is read from it
    // below.
    const Json json = parseJsonText(response.body);
    auto result = decodeJson<EditResult>(json);
    // An answer that says it wrote nothing must not pass for a saved edit.
    if (!result.ok) {
        // With status 200, {"ok":false,"error":"Stale oid"} raises "Stale oid"; a missing, empty
        // or non-string error leaves this default.
        std::string message = "Edit failed";
        if (const auto* error = json.contains("error") ? &json["error"] : nullptr;
            error && error->is_string() && !error->get_ref<const std::string&>().empty())
            message = error->get<std::string>();
        throw EngineError::apiError(std::move(message));
    }
    co_return result;
}

// ---------------------------------------------------------------------------
// Lookups and manifests

Task<std::optional<IndexEntry>> EngineClient::resolve(std::string oid)
{
    co_return decodedUnless404<IndexEntry>(co_await get("/api/resolve/" + encodedOid(oid)));
}

Task<std::optional<TemplateContext>> EngineClient::resolveTemplateContext(std::string oid)
{
    co_return decodedUnless404<TemplateContext>(co_await get("/api/template-context/" + encodedOid(oid)));
}

Task<std::optional<EnginePromotionContext>> EngineClient::promotionContext(
    std::string oid, std::optional<std::string> renderedClassName)
{
    // An absent class name sends no query, while an empty one still sends "?rendered=". "p-4
    // md:flex" becomes "?rendered=p-4%20md%3Aflex".
    const std::string query = renderedClassName ? "?rendered=" + percentEncoded(*renderedClassName, "-_.~") : "";
    co_return decodedUnless404<EnginePromotionContext>(
        co_await get("/api/promotion-context/" + encodedOid(oid) + query));
}

Task<std::vector<TemplateScopeSummary>> EngineClient::resolveTemplateScopes(std::vector<std::string> oids)
{
    OrderedJson body = OrderedJson::object();
    body["oids"] = oids;
    co_return decodedUnlessEngineError<std::vector<TemplateScopeSummary>>(
        co_await post("/api/template-scopes", std::move(body)), "Template scope lookup failed (HTTP ");
}

Task<std::vector<ElementInfo>> EngineClient::elements(std::string forFile)
{
    // A path that is not valid UTF-8 throws here, before anything is sent.
    const HttpResponse response = co_await get("/api/file/" + encodedFilePath(forFile));
    co_return decodeJsonText<FileElementsResponse>(response.body).elements;
}

Task<ParsedTailwindClasses> EngineClient::parseClasses(std::string className,
    std::optional<CanvasConditions> conditions)
{
    OrderedJson body = OrderedJson::object();
    body["className"] = className;
    // Without conditions none of the three keys is sent. Holding variants are also left out when
    // the list is empty, so the engine does not receive an empty array.
    if (conditions) {
        body["viewportWidth"] = conditions->viewportWidth;
        body["colorScheme"] = conditions->dark ? "dark" : "light";
        if (!conditions->holdingVariants.empty())
            body["holdingVariants"] = conditions->holdingVariants;
    }
    const HttpResponse response = co_await post("/api/parse-classes", std::move(body));
    co_return decodeJsonText<ParsedTailwindClasses>(response.body);
}

// For lookups whose failure the caller can live with: transport errors, a status other than 200
// and a body that is no object all become none. Cancellation still gets through.
Task<std::optional<Json>> EngineClient::postForOptionalObject(std::string path, OrderedJson body)
{
    HttpResponse response;
    try {
        response = co_await post(std::move(path), std::move(body));
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;
    // Parses without exceptions; malformed text gives a discarded value, which is not an object
    // and so fails the next test.
    auto json = Json::parse(response.body, nullptr, false);
    if (!json.is_object())
        co_return std::nullopt;
    co_return json;
}

Task<std::optional<std::string>> EngineClient::compileClasses(std::vector<std::string> classes)
{
    OrderedJson body = OrderedJson::object();
    body["classes"] = std::move(classes);
    const auto json = co_await postForOptionalObject("/api/compile-classes", std::move(body));
    // The missing answer is tested first, as the other two conditions look inside it.
    if (!json || !json->contains("css") || !(*json)["css"].is_string())
        co_return std::nullopt;
    co_return (*json)["css"].get<std::string>();
}

Task<std::optional<std::vector<std::string>>> EngineClient::knownClasses(std::vector<std::string> classes)
{
    OrderedJson body = OrderedJson::object();
    body["classes"] = std::move(classes);
    const auto json = co_await postForOptionalObject("/api/known-classes", std::move(body));
    if (!json || !json->contains("known") || !(*json)["known"].is_array())
        co_return std::nullopt;
    // An empty list is a real answer, "none of them is known", and differs from none, which means
    // the engine gave no usable answer.
    std::vector<std::string> known;
    for (const auto& item : (*json)["known"]) {
        // One item of the wrong type voids the whole answer, so a caller does not take a shortened
        // list for a complete one.
        if (!item.is_string())
            co_return std::nullopt;
        known.push_back(item.get<std::string>());
    }
    co_return known;
}

Task<ProjectNavigatorManifest> EngineClient::projectNavigator()
{
    const HttpResponse response = co_await get("/api/project-navigator");
    co_return decodeJsonText<ProjectNavigatorManifest>(response.body);
}

Task<ScenarioCatalogManifest> EngineClient::scenarioCatalog()
{
    const HttpResponse response = co_await get("/api/scenario-lab");
    co_return decodeJsonText<ScenarioCatalogManifest>(response.body);
}

Task<DesignSystemManifest> EngineClient::designSystemManifest()
{
    const HttpResponse response = co_await get("/api/design-system");
    co_return decodeJsonText<DesignSystemManifest>(response.body);
}

Task<GoogleFontCatalog> EngineClient::googleFontCatalog(std::string tokenID)
{
    OrderedJson body = OrderedJson::object();
    body["tokenId"] = tokenID;
    co_return decodedUnlessEngineError<GoogleFontCatalog>(
        co_await post("/api/design-system/google-fonts", std::move(body)), "Google Fonts catalog lookup failed (HTTP ");
}

Task<std::vector<SyntaxIssue>> EngineClient::syntaxIssues()
{
    const HttpResponse response = co_await get("/api/syntax-issues");
    co_return decodeJsonText<std::vector<SyntaxIssue>>(response.body);
}

Task<ClassEditTarget> EngineClient::classEditTarget(std::string oid, std::optional<std::string> renderedClassName)
{
    // Encoded as for promotionContext: no class name means no query at all.
    const std::string query = renderedClassName ? "?rendered=" + percentEncoded(*renderedClassName, "-_.~") : "";
    co_return decodedUnlessEngineError<ClassEditTarget>(
        co_await get("/api/class-edit-target/" + encodedOid(oid) + query), "Class edit target lookup failed (HTTP ");
}

Task<TextEditTarget> EngineClient::textEditTarget(std::string oid, std::optional<std::string> route)
{
    // Slashes stay readable in a query value: "/blog/a b" becomes "?route=/blog/a%20b".
    const std::string query = route ? "?route=" + percentEncoded(*route, "-_.~/") : "";
    co_return decodedUnlessEngineError<TextEditTarget>(
        co_await get("/api/text-edit-target/" + encodedOid(oid) + query), "Text edit target lookup failed (HTTP ");
}

Task<ImageEditTarget> EngineClient::imageEditTarget(std::string oid)
{
    co_return decodedUnlessEngineError<ImageEditTarget>(
        co_await get("/api/image-edit-target/" + encodedOid(oid)), "Image target lookup failed (HTTP ");
}

Task<IconEditTarget> EngineClient::iconEditTarget(std::string oid)
{
    co_return decodedUnlessEngineError<IconEditTarget>(
        co_await get("/api/icon-edit-target/" + encodedOid(oid)), "Icon target lookup failed (HTTP ");
}

Task<IconCatalog> EngineClient::iconCatalog(IconProvider provider)
{
    co_return decodedUnlessEngineError<IconCatalog>(
        co_await get("/api/icon-catalog/" + std::string(toString(provider))), "Icon catalog lookup failed (HTTP ");
}

Task<void> EngineClient::restartDevServer()
{
    // The answer matters for its status alone; the body of a success is not read.
    throwIfEngineError(co_await post("/api/dev-server/restart", OrderedJson::object()), "Dev server restart failed (HTTP ");
}

// ---------------------------------------------------------------------------
// Source edits and history restore

Task<DesignTokenUpdateResult> EngineClient::updateDesignToken(std::string tokenID, std::string value)
{
    OrderedJson body = OrderedJson::object();
    body["tokenId"] = tokenID;
    body["value"] = value;
    // Changes files, so it takes the settling path, but its answer is a record of its own and does
    // not pass through postEdit.
    co_return decodedUnlessEngineError<DesignTokenUpdateResult>(
        co_await postMutation("/api/design-system/token", std::move(body)), "Design token update failed (HTTP ");
}

namespace {

// The elements whose oids the engine is to take from the version of their
// file the page showed, each for its part of the move (`moveNodes` order);
// left out when there are none.
void setOrigins(OrderedJson& body, const std::vector<RuntimeNodeRef>& moveNodes)
{
    // Paired with `moveNodes` by index, so this order and the caller's must stay the same.
    static constexpr const char* roles[] = {"element", "targetParent", "insertBefore"};
    OrderedJson list = OrderedJson::array();
    // Stops at the shorter of the two lists. A skipped node does not shift the others: if the
    // second lacks a version, the entries sent are "element" and "insertBefore".
    for (std::size_t i = 0; i < moveNodes.size() && i < std::size(roles); ++i) {
        const auto& origin = moveNodes[i];
        if (!origin.file || !origin.version)
            continue;
        OrderedJson entry = OrderedJson::object();
        entry["oid"] = origin.oid;
        entry["file"] = *origin.file;
        entry["version"] = *origin.version;
        entry["role"] = roles[i];
        list.push_back(std::move(entry));
    }
    if (!list.empty())
        body["origins"] = std::move(list);
}

} // namespace

Task<EditResult> EngineClient::moveElement(std::string oid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId, std::vector<RuntimeNodeRef> origins)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["targetParentOid"] = targetParentOid;
    // Without this key the engine is given the parent but no sibling to insert before.
    setOptional(body, "insertBeforeOid", insertBeforeOid);
    setOptional(body, "traceId", traceId);
    setOrigins(body, origins);
    co_return co_await postEdit("/api/move", std::move(body), "Move failed (HTTP ");
}

Task<MovePreflightResult> EngineClient::preflightMoveElement(std::string oid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::vector<RuntimeNodeRef> origins)
{
    // Names the move the way moveElement does, apart from the trace id, so a change to one body
    // belongs in the other too. It goes through plain post, with no request id or deadline.
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["targetParentOid"] = targetParentOid;
    setOptional(body, "insertBeforeOid", insertBeforeOid);
    setOrigins(body, origins);
    co_return decodedUnlessEngineError<MovePreflightResult>(
        co_await post("/api/move-preflight", std::move(body)), "Move preflight failed (HTTP ");
}

Task<EditResult> EngineClient::applyEdit(
    std::string oid, std::string className, std::optional<std::string> renderedClassName)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["className"] = className;
    // Sent beside the new class name when the caller knows what the page rendered; otherwise the
    // key is absent.
    setOptional(body, "renderedClassName", renderedClassName);
    co_return co_await postEdit("/api/edit", std::move(body), "Edit failed (HTTP ");
}

Task<EditResult> EngineClient::applyTextEdit(std::string oid, std::string text)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["text"] = text;
    co_return co_await postEdit("/api/edit-text", std::move(body), "Text edit failed (HTTP ");
}

Task<EditResult> EngineClient::swapImage(std::string oid, std::string projectAssetPath)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["projectAssetPath"] = projectAssetPath;
    co_return co_await postEdit("/api/swap-image", std::move(body), "Image swap failed (HTTP ");
}

Task<EditResult> EngineClient::swapIcon(std::string oid, std::string iconName)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    body["iconName"] = iconName;
    co_return co_await postEdit("/api/swap-icon", std::move(body), "Icon swap failed (HTTP ");
}

Task<EditResult> EngineClient::deleteElement(std::string oid)
{
    OrderedJson body = OrderedJson::object();
    body["oid"] = oid;
    co_return co_await postEdit("/api/delete", std::move(body), "Delete failed (HTTP ");
}

Task<EditResult> EngineClient::insertElement(std::string tagName, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::optional<std::string> className)
{
    OrderedJson body = OrderedJson::object();
    body["targetParentOid"] = targetParentOid;
    setOptional(body, "insertBeforeOid", insertBeforeOid);
    body["tagName"] = tagName;
    setOptional(body, "className", className);
    co_return co_await postEdit("/api/insert", std::move(body), "Insert failed (HTTP ");
}

Task<EditResult> EngineClient::copyPasteElement(std::string sourceOid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
    std::optional<std::string> fallbackClassName, std::optional<std::string> fallbackTextContent)
{
    // The fallback tag is sent in any case, while fallback class and text go along just when
    // given.
    OrderedJson body = OrderedJson::object();
    body["sourceOid"] = sourceOid;
    body["targetParentOid"] = targetParentOid;
    setOptional(body, "insertBeforeOid", insertBeforeOid);
    body["fallbackTagName"] = fallbackTagName;
    setOptional(body, "fallbackClassName", fallbackClassName);
    setOptional(body, "fallbackTextContent", fallbackTextContent);
    co_return co_await postEdit("/api/copy-paste", std::move(body), "Copy-paste failed (HTTP ");
}

Task<EditResult> EngineClient::restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId)
{
    OrderedJson body = OrderedJson::object();
    // Created as an array first, so an empty list is sent as [] and not as a missing key. The
    // files travel in one request and so share one request id and one outcome.
    body["files"] = OrderedJson::array();
    for (const auto& file : files)
        body["files"].push_back(toOrderedJson(file));
    setOptional(body, "traceId", traceId);
    co_return co_await postEdit("/api/history/restore", std::move(body), "Restore failed (HTTP ");
}

} // namespace plivar
