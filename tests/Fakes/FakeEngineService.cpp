/*
 * Plays the engine by recording each call and answering it from scripted replies. Operations with
 * a typed result go through reply(), which notes the call, takes the reply scripted for its first
 * argument and passes it to deliver(); connect() and restartDevServer() do the same steps by hand
 * with deliverVoid(). Arguments are flattened to text for the record, and some that would not show
 * there go into public side lists instead. disconnect() has no reply and only updates state.
 */
#include "Fakes/FakeEngineService.hpp"

#include <algorithm>

namespace plivar {

namespace {

constexpr const char* kAbsent = "(none)";

// Keeps an absent optional apart from an empty string, which is recorded as "".
std::string text(const std::optional<std::string>& value)
{
    return value ? *value : kAbsent;
}

// Turns a list into one argument, which then also serves as the reply key: {"a", "b"} gives "a,b",
// and an empty list gives the empty key.
std::string joined(const std::vector<std::string>& items)
{
    std::string result;
    for (const auto& item : items) {
        if (!result.empty())
            result += ",";
        result += item;
    }
    return result;
}

// Plays out one reply: the delay first, then the outcome. The reply is taken by value so that it
// lives in the coroutine frame across the waits. A zero delay skips sleepFor, which keeps an
// immediate answer free of a loop turn, and a held Completion is awaited after any delay.
template <class T>
Task<T> deliver(typename FakeEngineReplies<T>::Reply reply)
{
    if (reply.delay.count() > 0)
        co_await sleepFor(reply.delay);
    if (auto* held = std::get_if<Completion<T>>(&reply.outcome))
        co_return co_await *held;
    if (auto* error = std::get_if<std::exception_ptr>(&reply.outcome))
        std::rethrow_exception(*error);
    co_return std::move(std::get<0>(reply.outcome));
}

// Separate from deliver() because a void reply stores only a monostate, so success means simply
// reaching the end.
Task<void> deliverVoid(FakeEngineReplies<void>::Reply reply)
{
    if (reply.delay.count() > 0)
        co_await sleepFor(reply.delay);
    if (auto* held = std::get_if<Completion<void>>(&reply.outcome))
        co_await *held;
    else if (auto* error = std::get_if<std::exception_ptr>(&reply.outcome))
        std::rethrow_exception(*error);
}

} // namespace

FakeEngineService::FakeEngineService()
{
    // Lets connect() succeed without any script. This is an ordinary standing reply, so fail()
    // replaces it, queued replies go before it, and connectReplies.reset() removes it, after which
    // connect() fails as unscripted.
    connectReplies.answer({});
}

template <class T>
Task<T> FakeEngineService::reply(FakeEngineReplies<T>& replies, std::vector<std::string> arguments)
{
    // Copied before the arguments are moved into the call record on the next line.
    const std::string key = arguments.empty() ? std::string() : arguments.front();
    calls_.push_back(FakeEngineCall{replies.operation(), std::move(arguments)});
    // This function is not a coroutine, so the call is recorded and a one-shot reply used up even
    // if the task is never awaited. A scripted failure or a missing script travels inside the
    // reply and is thrown from the task, not from here.
    return deliver<T>(replies.take(key));
}

std::vector<FakeEngineCall> FakeEngineService::callsTo(std::string_view operation) const
{
    std::vector<FakeEngineCall> result;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
                 [&](const FakeEngineCall& call) { return call.operation == operation; });
    return result;
}

std::size_t FakeEngineService::callCount(std::string_view operation) const
{
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [&](const FakeEngineCall& call) { return call.operation == operation; }));
}

std::vector<std::string> FakeEngineService::operations() const
{
    std::vector<std::string> result;
    for (const auto& call : calls_)
        result.push_back(call.operation);
    return result;
}

Task<void> FakeEngineService::connect(int port, std::string secret)
{
    // Only the port is recorded as an argument, so replies are keyed by its text, such as "4321";
    // the secret is kept separately.
    calls_.push_back(FakeEngineCall{"connect", {std::to_string(port)}});
    // Set before the reply plays out, so connectedPort() holds the port even while the connect is
    // held or after it fails.
    connectedPort_ = port;
    connectedSecret_ = std::move(secret);
    return deliverVoid(connectReplies.take(std::to_string(port)));
}

Task<void> FakeEngineService::restartDevServer()
{
    calls_.push_back(FakeEngineCall{"restartDevServer", {}});
    return deliverVoid(restartDevServerReplies.take(""));
}

void FakeEngineService::disconnect()
{
    calls_.push_back(FakeEngineCall{"disconnect", {}});
    // The secret is left in place, so connectedSecret() still returns it after a disconnect.
    connectedPort_.reset();
}

Task<std::optional<IndexEntry>> FakeEngineService::resolve(std::string oid)
{
    return reply(resolveReplies, {std::move(oid)});
}

Task<std::optional<TemplateContext>> FakeEngineService::resolveTemplateContext(std::string oid)
{
    return reply(resolveTemplateContextReplies, {std::move(oid)});
}

Task<std::optional<EnginePromotionContext>> FakeEngineService::promotionContext(
    std::string oid, std::optional<std::string> renderedClassName)
{
    // Kept out of the recorded arguments, which hold only the oid. Entry i belongs to the i-th
    // promotionContext call, but clearCalls() does not empty this list, so after a clear the two
    // no longer line up.
    promotionContextRenderedClassNames.push_back(std::move(renderedClassName));
    return reply(promotionContextReplies, {std::move(oid)});
}

Task<std::vector<TemplateScopeSummary>> FakeEngineService::resolveTemplateScopes(std::vector<std::string> oids)
{
    // The whole list is the key: a reply for oids "a" and "b" must be scripted for "a,b", in that
    // order.
    return reply(resolveTemplateScopesReplies, {joined(oids)});
}

Task<std::vector<ElementInfo>> FakeEngineService::elements(std::string forFile)
{
    return reply(elementsReplies, {std::move(forFile)});
}

Task<ParsedTailwindClasses> FakeEngineService::parseClasses(std::string className,
    std::optional<CanvasConditions> conditions)
{
    // A width of 390 without dark gives "390 light". It is the second argument, so replies are
    // still chosen by the class string alone.
    std::string canvas = conditions
        ? std::to_string(conditions->viewportWidth) + (conditions->dark ? " dark" : " light")
        : std::string("(none)");
    return reply(parseClassesReplies, {std::move(className), std::move(canvas)});
}

Task<std::optional<std::string>> FakeEngineService::compileClasses(std::vector<std::string> classes)
{
    return reply(compileClassesReplies, {joined(classes)});
}

Task<std::optional<std::vector<std::string>>> FakeEngineService::knownClasses(std::vector<std::string> classes)
{
    return reply(knownClassesReplies, {joined(classes)});
}

Task<ProjectNavigatorManifest> FakeEngineService::projectNavigator()
{
    // With no arguments the key is empty, so replies scripted for any key are the natural fit
    // here.
    return reply(projectNavigatorReplies, {});
}

Task<ScenarioCatalogManifest> FakeEngineService::scenarioCatalog()
{
    return reply(scenarioCatalogReplies, {});
}

Task<DesignSystemManifest> FakeEngineService::designSystemManifest()
{
    return reply(designSystemManifestReplies, {});
}

Task<GoogleFontCatalog> FakeEngineService::googleFontCatalog(std::string tokenID)
{
    return reply(googleFontCatalogReplies, {std::move(tokenID)});
}

Task<std::vector<SyntaxIssue>> FakeEngineService::syntaxIssues()
{
    return reply(syntaxIssuesReplies, {});
}

Task<ClassEditTarget> FakeEngineService::classEditTarget(std::string oid, std::optional<std::string> renderedClassName)
{
    classEditTargetRenderedClassNames.push_back(std::move(renderedClassName));
    return reply(classEditTargetReplies, {std::move(oid)});
}

Task<TextEditTarget> FakeEngineService::textEditTarget(std::string oid, std::optional<std::string> route)
{
    textEditTargetRoutes.push_back(std::move(route));
    return reply(textEditTargetReplies, {std::move(oid)});
}

Task<ImageEditTarget> FakeEngineService::imageEditTarget(std::string oid)
{
    return reply(imageEditTargetReplies, {std::move(oid)});
}

Task<IconEditTarget> FakeEngineService::iconEditTarget(std::string oid)
{
    return reply(iconEditTargetReplies, {std::move(oid)});
}

Task<IconCatalog> FakeEngineService::iconCatalog(IconProvider provider)
{
    // The key is the provider's text form, so replies can differ by provider.
    return reply(iconCatalogReplies, {std::string(toString(provider))});
}

Task<DesignTokenUpdateResult> FakeEngineService::updateDesignToken(std::string tokenID, std::string value)
{
    return reply(updateDesignTokenReplies, {std::move(tokenID), std::move(value)});
}

Task<EditResult> FakeEngineService::moveElement(std::string oid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::optional<std::string> traceId, std::vector<RuntimeNodeRef> origins)
{
    // Stored as whole values rather than text, so a test can compare the node references directly.
    moveElementOrigins.push_back(std::move(origins));
    return reply(moveElementReplies, {std::move(oid), std::move(targetParentOid), text(insertBeforeOid), text(traceId)});
}

// The origins are left unnamed and not recorded, unlike those of moveElement().
Task<MovePreflightResult> FakeEngineService::preflightMoveElement(std::string oid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::vector<RuntimeNodeRef>)
{
    return reply(preflightMoveElementReplies, {std::move(oid), std::move(targetParentOid), text(insertBeforeOid)});
}

Task<EditResult> FakeEngineService::applyEdit(
    std::string oid, std::string className, std::optional<std::string> renderedClassName)
{
    applyEditRenderedClassNames.push_back(std::move(renderedClassName));
    return reply(applyEditReplies, {std::move(oid), std::move(className)});
}

Task<EditResult> FakeEngineService::applyTextEdit(std::string oid, std::string text)
{
    // The parameter hides the text() helper inside this function; it is a plain string and needs
    // no conversion.
    return reply(applyTextEditReplies, {std::move(oid), std::move(text)});
}

Task<EditResult> FakeEngineService::swapImage(std::string oid, std::string projectAssetPath)
{
    return reply(swapImageReplies, {std::move(oid), std::move(projectAssetPath)});
}

Task<EditResult> FakeEngineService::swapIcon(std::string oid, std::string iconName)
{
    return reply(swapIconReplies, {std::move(oid), std::move(iconName)});
}

Task<EditResult> FakeEngineService::deleteElement(std::string oid)
{
    return reply(deleteElementReplies, {std::move(oid)});
}

Task<EditResult> FakeEngineService::insertElement(std::string tagName, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::optional<std::string> className)
{
    // The tag name comes first and is therefore the key, not the parent's oid.
    return reply(insertElementReplies,
                 {std::move(tagName), std::move(targetParentOid), text(insertBeforeOid), text(className)});
}

Task<EditResult> FakeEngineService::copyPasteElement(std::string sourceOid, std::string targetParentOid,
    std::optional<std::string> insertBeforeOid, std::string fallbackTagName,
    std::optional<std::string> fallbackClassName, std::optional<std::string> fallbackTextContent)
{
    // Six arguments are recorded in parameter order, keyed by the source oid; the three optional
    // ones read "(none)" when absent.
    return reply(copyPasteElementReplies,
                 {std::move(sourceOid), std::move(targetParentOid), text(insertBeforeOid), std::move(fallbackTagName),
                  text(fallbackClassName), text(fallbackTextContent)});
}

Task<EditResult> FakeEngineService::restoreFiles(std::vector<RestoreFile> files, std::optional<std::string> traceId)
{
    // Only the paths are recorded, not the rest of each entry. Restoring a.tsx and b.tsx gives the
    // key "a.tsx,b.tsx", with the trace id as second argument.
    std::vector<std::string> paths;
    for (const auto& file : files)
        paths.push_back(file.file);
    return reply(restoreFilesReplies, {joined(paths), text(traceId)});
}

} // namespace plivar
