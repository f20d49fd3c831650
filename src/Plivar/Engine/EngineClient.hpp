#pragma once
// The application's one connection to the engine: the WebSocket that pushes
// events, and the HTTP operations of the engine's API at the same port.
//
// Connection. `connect(port, secret)` closes any previous socket (code 1001),
// opens ws://localhost:<port>/ws and starts reading. The secret goes with the
// handshake and every HTTP request as `Authorization: Bearer`; it is never
// logged. `isConnected()` turns true when
// the handshake has succeeded and false when the socket fails or
// `disconnect()` is called; `isConnectedChanged` fires on each real change.
// Every open and every disconnect starts a new connection generation: results
// of an older socket arriving later are ignored.
//
// Reconnect. When the socket fails, the client opens it again after
// `reconnectDelayProvider(n)` for the n-th attempt in a row (by default 1 s,
// 2 s, 4 s); a received message resets the count. After the third attempt in a
// row has failed it gives up: it records "app.engine.connection-lost" in the
// diagnostic log, emits `connectionGaveUp` with the port, and stays
// disconnected until `connect` is called again.
//
// Messages. Text and binary frames are decoded alike as an EngineMessage and
// sent on the channel its type names; an envelope that does not decode, a
// message without a payload, an unknown type or a payload that is not its
// record is dropped and the next frame read. "file:conflict" and "hmr:update"
// have channels of their own that nothing outside the client subscribes to.
//
// Edits. Every operation that changes files is sent with a fresh request id
// and a deadline (`postTimeout` from now): the engine applies an edit at most
// once, and never after the deadline. When no answer arrives (timeout,
// dropped connection), the client asks the engine what became of that id
// before it reports a failure: an edit the engine did apply is returned as
// if its answer had arrived; one it did not apply never will be.
//
// Everything runs on the main loop.

#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Interfaces/HttpTransporting.hpp"
#include "Plivar/Interfaces/WebSocketTaskCreating.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plivar {

class ChaosDiagnosticsLogger;

class EngineClient final : public EngineServing {
public:
    // Delay in nanoseconds before reconnect attempt `attempt` (the first is 1).
    using ReconnectDelayProvider = std::function<std::uint64_t(std::int64_t attempt)>;

    // 2^(attempt-1) seconds: 1 s, 2 s, 4 s.
    static std::uint64_t defaultReconnectDelay(std::int64_t attempt);

    static constexpr std::int64_t maxRetries = 3;
    static constexpr std::chrono::seconds postTimeout { 60 };
    // How long the client waits for the engine to say what became of an edit
    // whose answer was lost.
    static constexpr std::chrono::seconds settleTimeout { 10 };

    // `logger` defaults to the process-wide diagnostic log.
    EngineClient(std::shared_ptr<HttpTransporting> session, std::shared_ptr<WebSocketTaskCreating> webSocketFactory,
        ReconnectDelayProvider reconnectDelayProvider = defaultReconnectDelay,
        ChaosDiagnosticsLogger* logger = nullptr);
    ~EngineClient() override;

    bool isConnected() const { return isConnected_; }
    sigc::signal<void()> isConnectedChanged;

    // The engine's port while a connection is wanted; none when idle.
    std::optional<int> currentPort() const { return currentPort_; }

    // Emitted once when reconnecting has given up, with the port it gave up on.
    sigc::signal<void(int port)> connectionGaveUp;
    // Another window of this user asked for this one: to come forward, or
    // for its project, which the engine gives up once its change is written
    // (then it stops).
    sigc::signal<void()> windowRaiseRequested;
    sigc::signal<void()> projectTakenOver;

    // --- EngineServing
    sigc::signal<void(const EngineReadyEvent&)>& engineReady() override { return engineReady_; }
    sigc::signal<void(const EngineErrorEvent&)>& engineError() override { return engineError_; }
    sigc::signal<void(const EngineNoticeEvent&)>& engineNotice() override { return engineNotice_; }
    sigc::signal<void(const FileChangedEvent&)>& fileChanged() override { return fileChanged_; }
    sigc::signal<void(const IndexUpdatedEvent&)>& indexUpdated() override { return indexUpdated_; }
    sigc::signal<void(const PerfTraceEvent&)>& perfTrace() override { return perfTrace_; }
    sigc::signal<void(const RouteRecoveredEvent&)>& routeRecovered() override { return routeRecovered_; }

    Task<void> connect(int port, std::string secret) override;
    void disconnect() override;
    Task<void> restartDevServer() override;

    Task<std::optional<IndexEntry>> resolve(std::string oid) override;
    Task<std::optional<TemplateContext>> resolveTemplateContext(std::string oid) override;
    Task<std::optional<EnginePromotionContext>> promotionContext(
        std::string oid, std::optional<std::string> renderedClassName) override;
    Task<std::vector<TemplateScopeSummary>> resolveTemplateScopes(std::vector<std::string> oids) override;
    Task<std::vector<ElementInfo>> elements(std::string forFile) override;
    Task<ParsedTailwindClasses> parseClasses(std::string className,
        std::optional<CanvasConditions> conditions = std::nullopt) override;
    Task<std::optional<std::string>> compileClasses(std::vector<std::string> classes) override;
    Task<std::optional<std::vector<std::string>>> knownClasses(std::vector<std::string> classes) override;
    Task<ProjectNavigatorManifest> projectNavigator() override;
    Task<ScenarioCatalogManifest> scenarioCatalog() override;
    Task<DesignSystemManifest> designSystemManifest() override;
    Task<GoogleFontCatalog> googleFontCatalog(std::string tokenID) override;
    Task<std::vector<SyntaxIssue>> syntaxIssues() override;
    Task<ClassEditTarget> classEditTarget(
        std::string oid, std::optional<std::string> renderedClassName = std::nullopt) override;
    Task<TextEditTarget> textEditTarget(std::string oid, std::optional<std::string> route = std::nullopt) override;
    Task<ImageEditTarget> imageEditTarget(std::string oid) override;
    Task<IconEditTarget> iconEditTarget(std::string oid) override;
    Task<IconCatalog> iconCatalog(IconProvider provider) override;

    Task<DesignTokenUpdateResult> updateDesignToken(std::string tokenID, std::string value) override;
    Task<EditResult> moveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId,
        std::vector<RuntimeNodeRef> origins = {}) override;
    Task<MovePreflightResult> preflightMoveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::vector<RuntimeNodeRef> origins = {}) override;
    Task<EditResult> applyEdit(std::string oid, std::string className,
        std::optional<std::string> renderedClassName = std::nullopt) override;
    Task<EditResult> applyTextEdit(std::string oid, std::string text) override;
    Task<EditResult> swapImage(std::string oid, std::string projectAssetPath) override;
    Task<EditResult> swapIcon(std::string oid, std::string iconName) override;
    Task<EditResult> deleteElement(std::string oid) override;
    Task<EditResult> insertElement(std::string tagName, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> className) override;
    Task<EditResult> copyPasteElement(std::string sourceOid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
        std::optional<std::string> fallbackClassName, std::optional<std::string> fallbackTextContent) override;
    Task<EditResult> restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId) override;

private:
    friend struct EngineClientProbe; // tests reach the two private channels

    void open(int port, bool resetRetryCount);
    std::vector<std::pair<std::string, std::string>> authorization() const;
    void receiveNext(std::uint64_t generation);
    void handleReceiveResult(std::uint64_t generation, WebSocketReceiveResult result);
    void handleMessage(const WebSocketMessage& message);
    void runReconnectRule(std::uint64_t generation);
    Task<void> reconnectAttempt(std::chrono::milliseconds delay, std::uint64_t generation, int port);
    void setConnected(bool connected);
    void reportGivingUp(int port);

    // HTTP transport: `path` is already percent-encoded.
    Task<HttpResponse> get(std::string path);
    Task<HttpResponse> post(std::string path, OrderedJson body);
    // The JSON object a lookup answers with; none when the request fails, the
    // status is not 200 or the body is no object.
    Task<std::optional<Json>> postForOptionalObject(std::string path, OrderedJson body);
    Task<HttpResponse> postMutation(std::string path, OrderedJson body);
    Task<std::optional<HttpResponse>> settle(std::string requestId);
    Task<EditResult> postEdit(std::string path, OrderedJson body, std::string_view failureLabel);
    std::string address(const std::string& path) const;

    std::shared_ptr<HttpTransporting> session_;
    std::shared_ptr<WebSocketTaskCreating> webSocketFactory_;
    ReconnectDelayProvider reconnectDelayProvider_;
    ChaosDiagnosticsLogger& logger_;

    sigc::signal<void(const EngineReadyEvent&)> engineReady_;
    sigc::signal<void(const EngineErrorEvent&)> engineError_;
    sigc::signal<void(const EngineNoticeEvent&)> engineNotice_;
    sigc::signal<void(const FileChangedEvent&)> fileChanged_;
    sigc::signal<void(const FileConflictEvent&)> fileConflict_;
    sigc::signal<void(const IndexUpdatedEvent&)> indexUpdated_;
    sigc::signal<void()> hotReload_;
    sigc::signal<void(const PerfTraceEvent&)> perfTrace_;
    sigc::signal<void(const RouteRecoveredEvent&)> routeRecovered_;

    bool isConnected_ = false;
    std::shared_ptr<WebSocketTasking> webSocketTask_;
    std::optional<int> currentPort_;
    // Never logged.
    std::string secret_;
    std::int64_t retryCount_ = 0;
    std::uint64_t connectionGeneration_ = 0;
    TaskHandle reconnectTask_;

    // Expires with the client; socket callbacks posted to the main loop check it.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace plivar
