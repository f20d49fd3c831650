#pragma once
// A scripted engine for store tests.
//
// Every operation of EngineServing has a replies member named after it
// (`classEditTargetReplies`, `parseClassesReplies`, ...). A test scripts what
// the engine answers there: a value or an exception, optionally after a delay
// on the current clock (install a ManualClock with ScopedClock and move it),
// or held until the test settles a Completion. Each call is recorded, in
// order, with its arguments.
//
// Which reply a call gets, first match wins:
//   1. the oldest one-shot reply queued for the call's key (`…Next(key, …)`),
//   2. the oldest one-shot reply queued for any key,
//   3. the standing reply for the call's key (`answerFor`/`failFor`),
//   4. the standing reply for any key (`answer`/`fail`),
//   5. otherwise the call fails with std::logic_error naming the operation,
//      so an unscripted call never passes for an answer.
// The key is the call's first argument (an oid, a class string, a file, a
// token id, a tag name); operations without arguments have the empty key.
// The reply is chosen when the operation is called, not when it is awaited.
//
// A reply without delay or hold completes as soon as the caller awaits it,
// with no loop turn in between, as a child task does. Delays use sleepFor,
// so cancelling the caller's task ends the wait with TaskCancelled.
//
// Events: the five signals are plain members; tests emit them directly.

#include "Plivar/Interfaces/EngineServing.hpp"

#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace plivar {

struct FakeEngineCall {
    std::string operation;          // the EngineServing member's name
    std::vector<std::string> arguments; // as text; an absent optional is "(none)"

    bool operator==(const FakeEngineCall&) const = default;
};

template <class T>
class FakeEngineReplies {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

public:
    struct Reply {
        std::variant<Stored, std::exception_ptr, Completion<T>> outcome;
        std::chrono::milliseconds delay{0};
    };

    explicit FakeEngineReplies(std::string operation) : operation_(std::move(operation)) {}

    // Standing replies, for every call or for calls with one key.
    FakeEngineReplies& answer(Stored value, std::chrono::milliseconds delay = {})
    {
        standing_[std::nullopt] = Reply{std::move(value), delay};
        return *this;
    }
    FakeEngineReplies& answerFor(std::string key, Stored value, std::chrono::milliseconds delay = {})
    {
        standing_[std::move(key)] = Reply{std::move(value), delay};
        return *this;
    }
    template <class E>
    FakeEngineReplies& fail(E error, std::chrono::milliseconds delay = {})
    {
        standing_[std::nullopt] = Reply{std::make_exception_ptr(std::move(error)), delay};
        return *this;
    }
    template <class E>
    FakeEngineReplies& failFor(std::string key, E error, std::chrono::milliseconds delay = {})
    {
        standing_[std::move(key)] = Reply{std::make_exception_ptr(std::move(error)), delay};
        return *this;
    }

    // One-shot replies, used by the next call (with that key), oldest first.
    FakeEngineReplies& answerNext(Stored value, std::chrono::milliseconds delay = {})
    {
        queued_[std::nullopt].push_back(Reply{std::move(value), delay});
        return *this;
    }
    FakeEngineReplies& answerNextFor(std::string key, Stored value, std::chrono::milliseconds delay = {})
    {
        queued_[std::move(key)].push_back(Reply{std::move(value), delay});
        return *this;
    }
    template <class E>
    FakeEngineReplies& failNext(E error, std::chrono::milliseconds delay = {})
    {
        queued_[std::nullopt].push_back(Reply{std::make_exception_ptr(std::move(error)), delay});
        return *this;
    }
    template <class E>
    FakeEngineReplies& failNextFor(std::string key, E error, std::chrono::milliseconds delay = {})
    {
        queued_[std::move(key)].push_back(Reply{std::make_exception_ptr(std::move(error)), delay});
        return *this;
    }
    // The next call (with that key) waits until the test resolves or rejects
    // the returned Completion; the caller resumes on a later loop turn.
    Completion<T> holdNext()
    {
        Completion<T> held;
        queued_[std::nullopt].push_back(Reply{held, {}});
        return held;
    }
    Completion<T> holdNextFor(std::string key)
    {
        Completion<T> held;
        queued_[std::move(key)].push_back(Reply{held, {}});
        return held;
    }

    // Forgets every scripted reply (not the recorded calls).
    void reset()
    {
        standing_.clear();
        queued_.clear();
    }

    const std::string& operation() const { return operation_; }

    // The reply for a call with `key`, removed from the queue when one-shot.
    // Fails with std::logic_error when nothing is scripted.
    Reply take(const std::string& key)
    {
        for (const std::optional<std::string>& slot : {std::optional<std::string>(key), std::optional<std::string>()}) {
            auto queue = queued_.find(slot);
            if (queue != queued_.end() && !queue->second.empty()) {
                Reply reply = std::move(queue->second.front());
                queue->second.pop_front();
                return reply;
            }
        }
        for (const std::optional<std::string>& slot : {std::optional<std::string>(key), std::optional<std::string>()}) {
            if (auto standing = standing_.find(slot); standing != standing_.end())
                return standing->second;
        }
        return Reply{std::make_exception_ptr(std::logic_error(
                         "FakeEngineService: no reply scripted for " + operation_ + "(" + key + ")")),
                     {}};
    }

private:
    std::string operation_;
    std::map<std::optional<std::string>, Reply> standing_;
    std::map<std::optional<std::string>, std::deque<Reply>> queued_;
};

class FakeEngineService final : public EngineServing {
public:
    FakeEngineService();

    // --- Scripts
    FakeEngineReplies<void> connectReplies{"connect"};
    FakeEngineReplies<void> restartDevServerReplies{"restartDevServer"};
    FakeEngineReplies<std::optional<IndexEntry>> resolveReplies{"resolve"};
    FakeEngineReplies<std::optional<TemplateContext>> resolveTemplateContextReplies{"resolveTemplateContext"};
    FakeEngineReplies<std::optional<EnginePromotionContext>> promotionContextReplies{"promotionContext"};
    FakeEngineReplies<std::vector<TemplateScopeSummary>> resolveTemplateScopesReplies{"resolveTemplateScopes"};
    FakeEngineReplies<std::vector<ElementInfo>> elementsReplies{"elements"};
    FakeEngineReplies<ParsedTailwindClasses> parseClassesReplies{"parseClasses"};
    FakeEngineReplies<std::optional<std::string>> compileClassesReplies{"compileClasses"};
    FakeEngineReplies<std::optional<std::vector<std::string>>> knownClassesReplies{"knownClasses"};
    FakeEngineReplies<ProjectNavigatorManifest> projectNavigatorReplies{"projectNavigator"};
    FakeEngineReplies<ScenarioCatalogManifest> scenarioCatalogReplies{"scenarioCatalog"};
    FakeEngineReplies<DesignSystemManifest> designSystemManifestReplies{"designSystemManifest"};
    FakeEngineReplies<GoogleFontCatalog> googleFontCatalogReplies{"googleFontCatalog"};
    FakeEngineReplies<std::vector<SyntaxIssue>> syntaxIssuesReplies{"syntaxIssues"};
    FakeEngineReplies<ClassEditTarget> classEditTargetReplies{"classEditTarget"};
    FakeEngineReplies<TextEditTarget> textEditTargetReplies{"textEditTarget"};
    FakeEngineReplies<ImageEditTarget> imageEditTargetReplies{"imageEditTarget"};
    FakeEngineReplies<IconEditTarget> iconEditTargetReplies{"iconEditTarget"};
    FakeEngineReplies<IconCatalog> iconCatalogReplies{"iconCatalog"};
    FakeEngineReplies<DesignTokenUpdateResult> updateDesignTokenReplies{"updateDesignToken"};
    FakeEngineReplies<EditResult> moveElementReplies{"moveElement"};
    // The origins of each move asked for, in order.
    std::vector<std::vector<RuntimeNodeRef>> moveElementOrigins;
    FakeEngineReplies<MovePreflightResult> preflightMoveElementReplies{"preflightMoveElement"};
    FakeEngineReplies<EditResult> applyEditReplies{"applyEdit"};
    // The page's classes each classEditTarget / applyEdit call passed, in order.
    std::vector<std::optional<std::string>> classEditTargetRenderedClassNames;
    std::vector<std::optional<std::string>> textEditTargetRoutes;
    std::vector<std::optional<std::string>> promotionContextRenderedClassNames;
    std::vector<std::optional<std::string>> applyEditRenderedClassNames;
    FakeEngineReplies<EditResult> applyTextEditReplies{"applyTextEdit"};
    FakeEngineReplies<EditResult> swapImageReplies{"swapImage"};
    FakeEngineReplies<EditResult> swapIconReplies{"swapIcon"};
    FakeEngineReplies<EditResult> deleteElementReplies{"deleteElement"};
    FakeEngineReplies<EditResult> insertElementReplies{"insertElement"};
    FakeEngineReplies<EditResult> copyPasteElementReplies{"copyPasteElement"};
    FakeEngineReplies<EditResult> restoreFilesReplies{"restoreFiles"};

    // --- Recorded calls
    const std::vector<FakeEngineCall>& calls() const { return calls_; }
    std::vector<FakeEngineCall> callsTo(std::string_view operation) const;
    std::size_t callCount(std::string_view operation) const;
    // The operation names of every call, in order.
    std::vector<std::string> operations() const;
    void clearCalls() { calls_.clear(); }
    // Set by connect(), cleared by disconnect().
    const std::optional<int>& connectedPort() const { return connectedPort_; }
    // The secret of the last connect().
    const std::string& connectedSecret() const { return connectedSecret_; }

    // --- Events, emitted by tests
    sigc::signal<void(const EngineReadyEvent&)> engineReadySignal;
    sigc::signal<void(const EngineErrorEvent&)> engineErrorSignal;
    sigc::signal<void(const EngineNoticeEvent&)> engineNoticeSignal;
    sigc::signal<void(const FileChangedEvent&)> fileChangedSignal;
    sigc::signal<void(const IndexUpdatedEvent&)> indexUpdatedSignal;
    sigc::signal<void(const PerfTraceEvent&)> perfTraceSignal;
    sigc::signal<void(const RouteRecoveredEvent&)> routeRecoveredSignal;

    // --- EngineServing
    sigc::signal<void(const EngineReadyEvent&)>& engineReady() override { return engineReadySignal; }
    sigc::signal<void(const EngineErrorEvent&)>& engineError() override { return engineErrorSignal; }
    sigc::signal<void(const EngineNoticeEvent&)>& engineNotice() override { return engineNoticeSignal; }
    sigc::signal<void(const FileChangedEvent&)>& fileChanged() override { return fileChangedSignal; }
    sigc::signal<void(const IndexUpdatedEvent&)>& indexUpdated() override { return indexUpdatedSignal; }
    sigc::signal<void(const PerfTraceEvent&)>& perfTrace() override { return perfTraceSignal; }
    sigc::signal<void(const RouteRecoveredEvent&)>& routeRecovered() override { return routeRecoveredSignal; }

    Task<void> connect(int port, std::string secret) override;
    void disconnect() override;
    Task<void> restartDevServer() override;

    Task<std::optional<IndexEntry>> resolve(std::string oid) override;
    Task<std::optional<TemplateContext>> resolveTemplateContext(std::string oid) override;
    Task<std::optional<EnginePromotionContext>> promotionContext(
        std::string oid, std::optional<std::string> renderedClassName) override;
    Task<std::vector<TemplateScopeSummary>> resolveTemplateScopes(std::vector<std::string> oids) override;
    Task<std::vector<ElementInfo>> elements(std::string forFile) override;
    // Recorded with the class string and the conditions ("1024 dark").
    Task<ParsedTailwindClasses> parseClasses(std::string className,
        std::optional<CanvasConditions> conditions = std::nullopt) override;
    Task<std::optional<std::string>> compileClasses(std::vector<std::string> classes) override;
    // Recorded with the classes joined by commas.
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
    // Records the call and returns the reply it gets.
    template <class T>
    Task<T> reply(FakeEngineReplies<T>& replies, std::vector<std::string> arguments);

    std::vector<FakeEngineCall> calls_;
    std::optional<int> connectedPort_;
    std::string connectedSecret_;
};

} // namespace plivar
