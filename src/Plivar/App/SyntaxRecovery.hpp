#pragma once
// Files that do not compile, and the selection they took away. The engine's
// syntax reports keep the list of broken files (`issues()`, the newest
// first) and its banner. When the selection's own source file stops
// compiling, the selection is cleared and remembered (`context()`); once the
// engine reports the file fixed, the recovery waits up to 5 s for the element
// to reappear in the canvas and selects it again in the same edit scope.
//
// Banners: "Syntax Error" and "Restoring Context" stay until replaced;
// "Syntax Recovered" and "Context Restored" go after 5 s. While another file
// is still broken its "Syntax Error" banner stays instead. File paths are
// compared as standardised project-relative paths.
//
// The recovery captures the session generation and does nothing once it
// moved on; `clear()` ends it when the project closes. Owned by the root
// object; main loop only.

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/DurableEditScope.hpp"
#include "Plivar/Models/EngineEvents.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Plivar/Models/SyntaxIssue.hpp"
#include "Support/Async.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class CanvasBridging;
class ChaosDiagnosticsLogger;
class CodePeekStore;
class EditingStore;
class ProjectSessionStore;
class SelectionStore;
class TreeState;
class WindowUIStore;

struct SyntaxRecoveryContext {
    std::string selectedOid;
    std::string sourceFile;
    DurableEditScope activeEditScope = DurableEditScope::template_;
    std::optional<SourceLocationTarget> sourceTarget;
    // "<tag>" for a plain element, else the component's name.
    std::string selectionDescription;

    bool operator==(const SyntaxRecoveryContext&) const = default;
};

class SyntaxRecovery {
public:
    struct Dependencies {
        ChaosDiagnosticsLogger& logger;
        CanvasBridging& canvas;
        TreeState& tree;
        SelectionStore& selection;
        EditingStore& editing;
        CodePeekStore& codePeek;
        ProjectSessionStore& session;
        WindowUIStore& window;
        const std::uint64_t& sessionGeneration;
    };

    explicit SyntaxRecovery(Dependencies dependencies);
    SyntaxRecovery(const SyntaxRecovery&) = delete;
    SyntaxRecovery& operator=(const SyntaxRecovery&) = delete;

    // The files that fail to compile as far as the application knows; the
    // banner names the first.
    const std::vector<SyntaxIssue>& issues() const { return issues_; }
    const std::optional<SyntaxRecoveryContext>& context() const { return context_; }
    bool isRecoveryRunning() const { return recoveryTask_.isRunning(); }

    // Replaces the list and shows its banner; an empty list turns a syntax
    // banner still showing into "Restoring Context" or "Syntax Recovered".
    void apply(std::vector<SyntaxIssue> issues);
    // A "syntax-error" event: the file goes first in the list, and when it is
    // the selection's source the selection is remembered and cleared.
    void reportSyntaxError(const FileChangedEvent& event);
    // A "syntax-fixed" event: the file leaves the list and a selection it
    // took away is restored.
    void reportSyntaxFixed(const std::string& file);
    // Ends the recovery and forgets the list and the context.
    void clear();

    // Banner texts. Lines are shown as written, columns one higher (at least 1).
    static std::string normalizedSyntaxIssueMessage(const SyntaxIssue& issue);
    static std::string syntaxIssueLocationDescription(const SyntaxIssue& issue);
    static std::string sourceLocationDescription(const SourceLocationTarget& target);
    static std::string syntaxRecoveryPendingMessage(const SyntaxRecoveryContext& context);
    static std::string syntaxRecoverySuccessMessage(const SyntaxRecoveryContext& context,
                                                    const std::optional<SourceLocationTarget>& restoredTarget);
    static std::string syntaxRecoveryFailureMessage(const SyntaxRecoveryContext& context);

private:
    std::string projectRelativePath(const std::string& path) const;
    void scheduleRecoveryIfPossible(const std::string& file);
    Task<void> runRecovery(SyntaxRecoveryContext captured, std::uint64_t sessionGeneration);
    void selectRecoveredNode(const DomTreeNode& node, const std::optional<std::string>& className);
    void finishRecovery(const SyntaxRecoveryContext& captured, bool restored);

    Dependencies deps_;
    std::vector<SyntaxIssue> issues_;
    std::optional<SyntaxRecoveryContext> context_;
    TaskHandle recoveryTask_;
};

} // namespace plivar
