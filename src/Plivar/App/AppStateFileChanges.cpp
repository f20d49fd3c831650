// The root object's reactions to the engine's "file:changed" events: the
// syntax reports, the reloads of the project data a file feeds, and the
// notice and selection check after a change made outside the application.
#include "Plivar/App/AppState.hpp"

#include "Plivar/Interfaces/CanvasBridging.hpp"
#include "Plivar/Interfaces/EngineServing.hpp"
#include "Plivar/Stores/CodePeekStore.hpp"
#include "Plivar/Stores/ProjectSessionStore.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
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

// Keeps an absent number absent in the recorded metadata, instead of writing a made-up 0.
std::optional<std::string> decimal(const std::optional<std::int64_t>& value)
{
    if (!value)
        return std::nullopt;
    return std::to_string(*value);
}

} // namespace

// -- Paths ---------------------------------------------------------------------

std::string AppState::standardizedProjectRelativePath(const std::string& path,
                                                      const std::optional<std::string>& projectDir)
{
    // Without this, an empty path would be passed on as "./", which names a directory.
    if (path.empty())
        return path;
    // A relative path is taken as already relative to the project; it is tidied but not joined to
    // projectDir.
    if (path.front() != '/') {
        // The "./" keeps a leading "~" a file name instead of a home directory.
        return standardizePath("./" + path);
    }
    const auto absolute = standardizePath(path);
    if (!projectDir || projectDir->empty())
        return absolute;
    const auto root = standardizePath(*projectDir);
    // Needed as its own case: the root lacks the trailing slash that the prefix test below looks
    // for.
    if (absolute == root)
        return ".";
    // The slash stops "/work/site" from claiming "/work/site-old/a.ts". With that root,
    // "/work/site/app/page.tsx" loses 11 characters and becomes "app/page.tsx". A root of "/"
    // already ends in a slash, and adding another would match nothing.
    const auto prefix = root == "/" ? root : root + "/";
    if (absolute.starts_with(prefix))
        return absolute.substr(prefix.size());
    // A file outside the project keeps its absolute path, so it can't be taken for a project file
    // of the same name.
    return absolute;
}

std::string AppState::projectRelativePath(const std::string& path) const
{
    return standardizedProjectRelativePath(path, projectSessionStore_->projectDir());
}

bool AppState::isSameProjectFile(const std::string& a, const std::string& b) const
{
    // Both sides are normalised first, so an absolute path and a "./" path to the same project
    // file compare equal.
    return projectRelativePath(a) == projectRelativePath(b);
}

// Expects a path already made relative to the project. "src/app/page.tsx" counts,
// "app/globals.css" has the right folder but not a listed suffix, and "next.config.mjs" counts
// through the last test.
bool AppState::fileAffectsProjectNavigator(const std::string& relativePath)
{
    // Route files live under the App Router's app/ and the Pages Router's
    // pages/, each at the root or under src/.
    if (hasAnyPrefix(relativePath, {"app/", "src/app/", "pages/", "src/pages/"}))
        return hasAnySuffix(relativePath, {".tsx", ".jsx", ".ts", ".js"});
    return relativePath.starts_with("next.config.");
}

// -- The event -------------------------------------------------------------------

void AppState::handleFileChangedEvent(const FileChangedEvent& event)
{
    // This normalised form is for comparisons; the messages and stored issues below keep the path
    // as the event gave it.
    const auto file = projectRelativePath(event.file);
    record("file.changed", event.action,
           {{"file", event.file},
            {"message", event.message},
            {"line", decimal(event.line)},
            {"column", decimal(event.col)}});

    // The text being edited no longer matches its file, whoever changed it.
    if (canvasTextEditSession_ && canvasTextEditSession_->sourceTarget
        && projectRelativePath(canvasTextEditSession_->sourceTarget->file) == file) {
        // Copied before the cancel call, because the session that holds the target may be gone
        // once editing has been cancelled.
        const auto target = *canvasTextEditSession_->sourceTarget;
        cancelCanvasTextEditing(OperationFeedback {
            .title = "Text Edit Canceled",
            .message = event.file + " changed while you were editing text.",
            .tone = OperationFeedback::Tone::warning,
            .action = OperationFeedback::Action {
                .title = "Open in Editor",
                .kind = OperationFeedback::Action::OpenFile {.file = target.file, .line = target.line, .column = target.col},
            },
        });
    }

    if (event.action == "syntax-error") {
        // The file is broken again, so a recovery still pending from an earlier fix must not go
        // ahead.
        syntaxRecoveryTask_.cancel();
        SyntaxIssue issue {
            .file = event.file,
            .kind = "syntax-error",
            .message = event.message.value_or("Failed to parse " + event.file),
            .line = event.line,
            .col = event.col,
        };
        // The newest report first; an earlier report of the same file is replaced.
        std::vector<SyntaxIssue> issues {std::move(issue)};
        // With known issues for a and b, a new report for b gives the list b, a.
        for (const auto& known : syntaxIssues_)
            if (projectRelativePath(known.file) != file)
                issues.push_back(known);
        applySyntaxIssues(std::move(issues));

        const auto target = selectionStore_->currentSourceTarget();
        const auto& element = selectionStore_->selectedElement();
        if (target && projectRelativePath(target->file) == file && element) {
            // Filled before the selection is reset below, since these values come from the store
            // that the reset clears. The description is "<div>" when both component and tag are
            // "div", and "Card" for a component Card rendered as a div.
            syntaxRecoveryContext_ = SyntaxRecoveryContext {
                .selectedOid = element->oid,
                .sourceFile = event.file,
                .activeEditScope = selectionStore_->activeEditScope(),
                .sourceTarget = target,
                .selectionDescription =
                    target->component == element->tagName ? "<" + element->tagName + ">" : target->component,
            };
            resetSelectionAfterFileChange();
        } else if (syntaxRecoveryContext_ && projectRelativePath(syntaxRecoveryContext_->sourceFile) == file) {
            syntaxRecoveryContext_.reset();
        }
    } else if (event.action == "syntax-fixed") {
        // Only this file compiles again; another broken file keeps its banner.
        std::vector<SyntaxIssue> remaining;
        for (const auto& known : syntaxIssues_)
            if (projectRelativePath(known.file) != file)
                remaining.push_back(known);
        applySyntaxIssues(std::move(remaining));
        // Comes after the issue list is updated, so recovery starts from a list without this file.
        scheduleSyntaxRecoveryIfPossible(event.file);
    }

    // The reload tests are independent of each other and of the event's action, so one change can
    // start several. "app/page.tsx" reloads the navigator and the scenarios; "app/globals.css"
    // reloads just the design system.
    const bool affectsNavigator = fileAffectsProjectNavigator(file);
    if (affectsNavigator)
        startProjectDataReloadAfterFileChange(navigatorReloadAfterFileChangeTask_, &AppState::reloadProjectNavigator);
    if (file == "plivar.scenarios.json" || affectsNavigator)
        startProjectDataReloadAfterFileChange(scenarioReloadAfterFileChangeTask_, &AppState::reloadScenarioCatalog);
    if (file == "components.json" || file.starts_with("tailwind.config.") || file.ends_with(".css"))
        startProjectDataReloadAfterFileChange(designSystemReloadAfterFileChangeTask_,
                                              &AppState::reloadDesignSystemManifest);

    if (event.action == "external") {
        const auto& element = selectionStore_->selectedElement();
        const auto& domId = selectionStore_->selectedDomId();
        // An external change to a file other than the selected element's raises no notice and
        // leaves the selection alone.
        if (element && domId && projectRelativePath(element->file) == file) {
            projectSessionStore_->setExternalChangeFile(event.file);
            // The IDs are passed as copies, so the recheck can later compare them with whatever is
            // selected by then.
            selectionRecheckTask_.start(recheckSelectionAfterExternalChange(element->oid, *domId, sessionGeneration_));
        }
    }
}

// -- Reloads ---------------------------------------------------------------------

void AppState::startProjectDataReloadAfterFileChange(TaskHandle& handle, Task<void> (AppState::*reload)())
{
    // A newer change of the same kind supersedes a reload still waiting for
    // the engine: the later answer is the one the store keeps anyway.
    handle.start(runProjectDataReloadAfterFileChange(reload, sessionGeneration_));
}

// Taking the reload as a member pointer lets the navigator, scenario and design-system reloads
// share this wrapper, while each keeps its own task handle.
Task<void> AppState::runProjectDataReloadAfterFileChange(Task<void> (AppState::*reload)(),
                                                         std::uint64_t sessionGeneration)
{
    // Covers a task that first gets to run after the project it was started for has been closed.
    if (sessionGeneration != sessionGeneration_)
        co_return;
    auto reloading = (this->*reload)();
    co_await std::move(reloading);
}

// -- Selection -------------------------------------------------------------------

void AppState::resetSelectionAfterFileChange()
{
    // The page keeps its own selection overlay; nothing is sent to it.
    selectionStore_->clearSelection();
    codePeekStore_->clear();
}

bool AppState::isSelectionUnchanged(const std::string& oid, const std::string& domId) const
{
    // Both IDs must match: another DOM node of the same source element counts as a new selection,
    // and so does having no selection.
    return selectionStore_->selectedDomId() == domId && selectionStore_->selectedOid() == oid;
}

// Asks the engine where the element now lives, then looks for it among that file's elements. A
// failed request or a missing element clears the selection; an element that is found keeps it, and
// the canvas is asked for its DOM tree.
Task<void> AppState::recheckSelectionAfterExternalChange(std::string oid, std::string domId,
                                                         std::uint64_t sessionGeneration)
{
    // Tested at the moment of use, because the user may have selected something else during the
    // waits. The captured references point to coroutine parameters, which stay alive in the frame
    // across suspensions.
    const auto resetIfUnchanged = [&] {
        if (sessionGeneration == sessionGeneration_ && isSelectionUnchanged(oid, domId))
            resetSelectionAfterFileChange();
    };

    std::optional<IndexEntry> location;
    try {
        auto lookup = engineService_->resolve(oid);
        location = co_await std::move(lookup);
    } catch (const TaskCancelled&) {
        // A cancelled recheck must end here; handled as an ordinary error, it would go on to clear
        // the selection.
        throw;
    } catch (const std::exception&) {
        // An engine error is treated like an element that was not found.
        location.reset();
    }
    if (!location) {
        resetIfUnchanged();
        co_return;
    }

    std::optional<std::vector<ElementInfo>> elements;
    try {
        // Uses the file from the fresh lookup, not the one in the change event, as the element may
        // have moved.
        auto listing = engineService_->elements(location->file);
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

    // An empty list is a valid answer and leads to the same reset as a list without the element.
    const bool stillThere = std::any_of(elements->begin(), elements->end(),
                                        [&](const ElementInfo& element) { return element.oid == oid; });
    if (!stillThere) {
        resetIfUnchanged();
        co_return;
    }
    // The same guard as for the reset, so an outdated recheck does not ask the canvas for a tree.
    if (sessionGeneration == sessionGeneration_ && isSelectionUnchanged(oid, domId))
        canvasBridge_->getDomTree(std::nullopt);
}

// -- Closing ---------------------------------------------------------------------

void AppState::clearFileChangeStateForClosedProject()
{
    // The tasks are cancelled before the recovery context and the issues are cleared, so that no
    // pending one is left to work on a closed project's data.
    syntaxRecoveryTask_.cancel();
    scenarioReplayTask_.cancel();
    navigatorReloadAfterFileChangeTask_.cancel();
    scenarioReloadAfterFileChangeTask_.cancel();
    designSystemReloadAfterFileChangeTask_.cancel();
    selectionRecheckTask_.cancel();
    syntaxRecoveryContext_.reset();
    syntaxIssues_.clear();
}

} // namespace plivar
