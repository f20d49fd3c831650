#pragma once
// The engine as the stores and the root object see it.
//
// Events: seven signals, emitted on the main loop while a pushed message is
// handled. A subscriber receives only events sent after it connected.
//
// Connection: `connect(port, secret)` (re)opens the engine's WebSocket at that
// port and makes it the port of every HTTP operation; every request and the
// socket's handshake carry `Authorization: Bearer <secret>`, the engine's
// per-start secret. It completes once the socket
// has been started, without waiting for the handshake, and fails only with
// URLError when no address can be formed. `disconnect()` closes the socket
// and forgets the port.
//
// Operations: one per engine endpoint, each a Task on the main loop. Calls are
// independent: any number may be in flight, none is retried or ordered, and a
// failure changes nothing in the client. Every operation fails with
//   - URLError (badURL) when there is no current port or no address can be
//     formed; nothing is sent;
//   - the transport's own error (GioError) when no answer arrives;
//   - DecodingError when the answer's body is not the expected record;
//   - EngineError (apiError) where the operation notes it: the engine's
//     "error" text for a status of 400 or more, or the operation's label
//     followed by the status and ")" when the body is not an error object.
// Oids are percent-encoded before they go into an address.

#include "Plivar/Models/CanvasConditions.hpp"
#include "Plivar/Models/ClassEditTarget.hpp"
#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/DesignTokenUpdateResult.hpp"
#include "Plivar/Models/EditResult.hpp"
#include "Plivar/Models/EngineEvents.hpp"
#include "Plivar/Models/EnginePromotionContext.hpp"
#include "Plivar/Models/GoogleFontCatalog.hpp"
#include "Plivar/Models/IconCatalog.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Models/IndexEntry.hpp"
#include "Plivar/Models/MovePreflightResult.hpp"
#include "Plivar/Models/ParsedTailwindClasses.hpp"
#include "Plivar/Models/PerfTraceEvent.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/RestoreFile.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Plivar/Models/SyntaxIssue.hpp"
#include "Plivar/Models/TemplateContext.hpp"
#include "Plivar/Models/TemplateScopeSummary.hpp"
#include "Plivar/Models/TextEditTarget.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {

class EngineServing {
public:
    EngineServing() = default;
    EngineServing(const EngineServing&) = delete;
    EngineServing& operator=(const EngineServing&) = delete;
    virtual ~EngineServing() = default;

    // --- Events
    virtual sigc::signal<void(const EngineReadyEvent&)>& engineReady() = 0;
    virtual sigc::signal<void(const EngineErrorEvent&)>& engineError() = 0;
    virtual sigc::signal<void(const EngineNoticeEvent&)>& engineNotice() = 0;
    virtual sigc::signal<void(const FileChangedEvent&)>& fileChanged() = 0;
    virtual sigc::signal<void(const IndexUpdatedEvent&)>& indexUpdated() = 0;
    virtual sigc::signal<void(const PerfTraceEvent&)>& perfTrace() = 0;
    virtual sigc::signal<void(const RouteRecoveredEvent&)>& routeRecovered() = 0;

    // --- Connection
    virtual Task<void> connect(int port, std::string secret) = 0;
    virtual void disconnect() = 0;
    // Stops the development server (if it still runs) and starts a new one;
    // "engine:ready" follows with its address. EngineError from 400 up:
    // "Dev server restart failed (HTTP ".
    virtual Task<void> restartDevServer() = 0;

    // --- Lookups and manifests
    // Empty when the engine answers 404 (any other status is decoded).
    virtual Task<std::optional<IndexEntry>> resolve(std::string oid) = 0;
    virtual Task<std::optional<TemplateContext>> resolveTemplateContext(std::string oid) = 0;
    // `renderedClassName` as for classEditTarget: it also decides whether a
    // definition's class call made only of conditionals can be edited.
    virtual Task<std::optional<EnginePromotionContext>> promotionContext(
        std::string oid, std::optional<std::string> renderedClassName) = 0;
    // EngineError from 400 up: "Template scope lookup failed (HTTP ".
    virtual Task<std::vector<TemplateScopeSummary>> resolveTemplateScopes(std::vector<std::string> oids) = 0;
    // The indexed elements of one project file (the path is percent-encoded
    // as one path segment). The status is not looked at.
    virtual Task<std::vector<ElementInfo>> elements(std::string forFile) = 0;
    // Fields report the classes in effect under `conditions`; without them
    // only classes without variants count.
    virtual Task<ParsedTailwindClasses> parseClasses(std::string className,
        std::optional<CanvasConditions> conditions = std::nullopt) = 0;
    // The CSS the project's own Tailwind CSS makes of these utility classes,
    // for the page to use until its stylesheet is rebuilt; none when the
    // project cannot have it (any failure counts as none).
    virtual Task<std::optional<std::string>> compileClasses(std::vector<std::string> classes) = 0;
    // Those of `classes` the project's own Tailwind CSS (its theme included)
    // makes a rule of, in the order asked; none when the project cannot say
    // (no compiler for it, or any failure).
    virtual Task<std::optional<std::vector<std::string>>> knownClasses(std::vector<std::string> classes) = 0;
    virtual Task<ProjectNavigatorManifest> projectNavigator() = 0;
    virtual Task<ScenarioCatalogManifest> scenarioCatalog() = 0;
    virtual Task<DesignSystemManifest> designSystemManifest() = 0;
    // EngineError from 400 up: "Google Fonts catalog lookup failed (HTTP ".
    virtual Task<GoogleFontCatalog> googleFontCatalog(std::string tokenID) = 0;
    virtual Task<std::vector<SyntaxIssue>> syntaxIssues() = 0;
    // EngineError from 400 up, labels "Class edit target lookup failed (HTTP ",
    // "Text edit target lookup failed (HTTP ", "Image target lookup failed (HTTP ",
    // "Icon target lookup failed (HTTP ", "Icon catalog lookup failed (HTTP ".
    // `renderedClassName`, the element's classes on the page, tells the engine
    // which conditional branch and `cva` variant strings of a class call are
    // in effect; without it only the strings that always apply are edited.
    virtual Task<ClassEditTarget> classEditTarget(
        std::string oid, std::optional<std::string> renderedClassName = std::nullopt) = 0;
    // `route`, the path the canvas shows, lets the engine name the MDX file
    // whose content a layout's `{children}` renders there (`contentFile`).
    virtual Task<TextEditTarget> textEditTarget(
        std::string oid, std::optional<std::string> route = std::nullopt) = 0;
    virtual Task<ImageEditTarget> imageEditTarget(std::string oid) = 0;
    virtual Task<IconEditTarget> iconEditTarget(std::string oid) = 0;
    virtual Task<IconCatalog> iconCatalog(IconProvider provider) = 0;

    // --- Source edits and history restore
    // All fail with EngineError from 400 up ("Edit failed (HTTP ", "Move
    // failed (HTTP ", ...). Those answering EditResult also fail with
    // EngineError when the engine's answer says `ok: false` (its "error" text,
    // or "Edit failed"), so a returned EditResult always reports a write.
    // Optional arguments that are absent are left out of the request.
    virtual Task<DesignTokenUpdateResult> updateDesignToken(std::string tokenID, std::string value) = 0;
    // `origins`: the page's elements named, in `moveNodes` order; those whose
    // file version is known have their oids taken by the engine from that
    // version to the file as it is now, or the move is refused when it cannot.
    virtual Task<EditResult> moveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId,
        std::vector<RuntimeNodeRef> origins = {}) = 0;
    virtual Task<MovePreflightResult> preflightMoveElement(std::string oid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::vector<RuntimeNodeRef> origins = {}) = 0;
    // `renderedClassName` as for classEditTarget: the classes that decided
    // which strings the edited literal was read from.
    virtual Task<EditResult> applyEdit(
        std::string oid, std::string className, std::optional<std::string> renderedClassName = std::nullopt) = 0;
    virtual Task<EditResult> applyTextEdit(std::string oid, std::string text) = 0;
    virtual Task<EditResult> swapImage(std::string oid, std::string projectAssetPath) = 0;
    virtual Task<EditResult> swapIcon(std::string oid, std::string iconName) = 0;
    virtual Task<EditResult> deleteElement(std::string oid) = 0;
    virtual Task<EditResult> insertElement(std::string tagName, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::optional<std::string> className) = 0;
    virtual Task<EditResult> copyPasteElement(std::string sourceOid, std::string targetParentOid,
        std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
        std::optional<std::string> fallbackClassName, std::optional<std::string> fallbackTextContent) = 0;
    virtual Task<EditResult> restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId) = 0;
};

} // namespace plivar
