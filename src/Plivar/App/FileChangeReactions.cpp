#include "Plivar/App/FileChangeReactions.hpp"

#include "Plivar/App/CanvasTextEditing.hpp"
#include "Plivar/App/SyntaxRecovery.hpp"
#include "Plivar/Canvas/CanvasViewCoordinator.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "PlivarAutomationSupport/ChaosDiagnosticsLogger.hpp"
#include "Support/Paths.hpp"

#include <algorithm>
#include <string_view>

namespace plivar {

namespace {

bool hasAnyPrefix(const std::string& path, std::initializer_list<std::string_view> prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::string_view prefix) { return path.starts_with(prefix); });
}

bool hasAnySuffix(const std::string& path, std::initializer_list<std::string_view> suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view suffix) { return path.ends_with(suffix); });
}

std::optional<std::string> decimal(const std::optional<std::int64_t>& value)
{
    if (!value)
        return std::nullopt;
    return std::to_string(*value);
}

// What the engine reports of a file it did not write itself: a change on
// disk, and what that change did to the file's syntax. Its own writes name
// the edit that made them.
bool isOutsideChange(const std::string& action)
{
    return action == "external" || action == "syntax-error" || action == "syntax-fixed";
}

} // namespace

FileChangeReactions::FileChangeReactions(Dependencies dependencies) : deps_(std::move(dependencies)) {}

// -- Paths ---------------------------------------------------------------------

std::string FileChangeReactions::projectRelativePath(const std::string& path) const
{
    return standardizedProjectRelativePath(path, deps_.session.projectDir());
}

bool FileChangeReactions::fileAffectsProjectNavigator(const std::string& relativePath)
{
    // Route files live under the App Router's app/ and the Pages Router's
    // pages/, each at the root or under src/.
    if (hasAnyPrefix(relativePath, {"app/", "src/app/", "pages/", "src/pages/"}))
        return hasAnySuffix(relativePath, {".tsx", ".jsx", ".ts", ".js"});
    return relativePath.starts_with("next.config.");
}

// -- The event -------------------------------------------------------------------

void FileChangeReactions::handle(const FileChangedEvent& event)
{
    const auto file = projectRelativePath(event.file);
    deps_.logger.record("file.changed", event.action,
                        {{"file", event.file},
                         {"message", event.message},
                         {"line", decimal(event.line)},
                         {"column", decimal(event.col)}});

    // The text being edited no longer matches its file when something else
    // changed the file. A write of the application's own does not count:
    // while the editor is open the other edits are refused, or end the
    // editor before they are sent, so a write of ours reported now was made
    // before the editor opened, with the text the editor shows. Its report
    // comes on another channel than the edit's reply and, on a busy
    // machine, after the next editor has opened.
    const auto& textEdit = deps_.textEditing.session();
    if (textEdit && textEdit->sourceTarget && isOutsideChange(event.action)
        && projectRelativePath(textEdit->sourceTarget->file) == file) {
        const auto target = *textEdit->sourceTarget;
        deps_.textEditing.cancel(OperationFeedback {
            .title = "Text Edit Canceled",
            .message = event.file + " changed while you were editing text.",
            .tone = OperationFeedback::Tone::warning,
            .action = OperationFeedback::Action {
                .title = "Open in Editor",
                .kind = OperationFeedback::Action::OpenFile {.file = target.file, .line = target.line, .column = target.col},
            },
        });
    }

    if (event.action == "syntax-error")
        deps_.syntax.reportSyntaxError(event);
    else if (event.action == "syntax-fixed")
        deps_.syntax.reportSyntaxFixed(event.file);

    const bool affectsNavigator = fileAffectsProjectNavigator(file);
    if (affectsNavigator)
        startReload(navigatorReloadTask_, deps_.reloadProjectNavigator);
    if (file == "plivar.scenarios.json" || affectsNavigator)
        startReload(scenarioReloadTask_, deps_.reloadScenarioCatalog);
    if (file == "components.json" || file.starts_with("tailwind.config.") || file.ends_with(".css"))
        startReload(designSystemReloadTask_, deps_.reloadDesignSystemManifest);

    if (event.action == "external") {
        const auto& element = deps_.selection.selectedElement();
        const auto& domId = deps_.selection.selectedDomId();
        if (element && domId && projectRelativePath(element->file) == file) {
            deps_.session.setExternalChangeFile(event.file);
            externalChangePageURL_ = deps_.session.currentPreviewURL();
            externalChangeShownTask_.start(dismissExternalChangeOnceShown(event.file, deps_.sessionGeneration));
            selectionRecheckTask_.start(
                recheckSelectionAfterExternalChange(element->oid, *domId, deps_.sessionGeneration));
        }
    }
}

// -- Reloads ---------------------------------------------------------------------

void FileChangeReactions::startReload(TaskHandle& handle, const Reload& reload)
{
    handle.start(runReload(reload, deps_.sessionGeneration));
}

Task<void> FileChangeReactions::runReload(Reload reload, std::uint64_t sessionGeneration)
{
    if (sessionGeneration != deps_.sessionGeneration)
        co_return;
    auto reloading = reload();
    co_await std::move(reloading);
}

// -- Selection -------------------------------------------------------------------

void FileChangeReactions::resetSelection()
{
    // The page keeps its own selection overlay; nothing is sent to it.
    deps_.selection.clearSelection();
    deps_.codePeek.clear();
}

bool FileChangeReactions::isSelectionUnchanged(const std::string& oid, const std::string& domId) const
{
    return deps_.selection.selectedDomId() == domId && deps_.selection.selectedOid() == oid;
}

Task<void> FileChangeReactions::recheckSelectionAfterExternalChange(std::string oid, std::string domId,
                                                                    std::uint64_t sessionGeneration)
{
    const auto resetIfUnchanged = [&] {
        if (sessionGeneration == deps_.sessionGeneration && isSelectionUnchanged(oid, domId))
            resetSelection();
    };

    std::optional<IndexEntry> location;
    try {
        auto lookup = deps_.engine.resolve(oid);
        location = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        location.reset();
    }
    if (!location) {
        resetIfUnchanged();
        co_return;
    }

    std::optional<std::vector<ElementInfo>> elements;
    try {
        auto listing = deps_.engine.elements(location->file);
        elements = co_await std::move(listing);
    } catch (const TaskCancelled&) {
        throw;
    } catch (const std::exception&) {
        elements.reset();
    }
    if (!elements) {
        resetIfUnchanged();
        co_return;
    }

    const bool stillThere = std::any_of(elements->begin(), elements->end(),
                                        [&](const ElementInfo& element) { return element.oid == oid; });
    if (!stillThere) {
        resetIfUnchanged();
        co_return;
    }
    if (sessionGeneration == deps_.sessionGeneration && isSelectionUnchanged(oid, domId))
        deps_.canvas.getDomTree(std::nullopt);
}

// -- The notice ----------------------------------------------------------------------

Task<void> FileChangeReactions::dismissExternalChangeOnceShown(std::string file, std::uint64_t sessionGeneration)
{
    // The development server refreshes the page with the change on its own:
    // the page changing by itself after the report is that refresh. A change
    // the page does not show leaves the notice to the next page.
    auto waiting = deps_.canvas.awaitPageUpdate(std::chrono::milliseconds(0), externalChangeRefreshWait);
    const bool shown = co_await std::move(waiting);
    if (shown && sessionGeneration == deps_.sessionGeneration && deps_.session.externalChangeFile() == file)
        deps_.session.setExternalChangeFile(std::nullopt);
}

void FileChangeReactions::pageTreeArrived(const std::optional<std::string>& pageURL)
{
    // Said of the page shown when the file changed: another page shown, it
    // has nothing left to say.
    if (deps_.session.externalChangeFile() && externalChangePageURL_ && pageURL
        && !CanvasViewCoordinator::previewURLsMatch(pageURL, externalChangePageURL_))
        deps_.session.setExternalChangeFile(std::nullopt);
}

// -- Closing ---------------------------------------------------------------------

void FileChangeReactions::cancelTasks()
{
    navigatorReloadTask_.cancel();
    scenarioReloadTask_.cancel();
    designSystemReloadTask_.cancel();
    selectionRecheckTask_.cancel();
    externalChangeShownTask_.cancel();
}

} // namespace plivar
