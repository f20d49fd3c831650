#pragma once
// Inline text editing in the canvas: the runtime opens its own editor over
// the selected element once the engine said the element's text is written
// as static text in source; committing posts an applied "textEdit", which
// the root object saves. This collaborator remembers which element is being
// edited (the session) and closes the editor when the edit can no longer be
// trusted. At most one editor is open: a new begin closes the old one first;
// closing the project and a full page load forget it.
//
// A begin captures the session generation and drops its result once it
// moved on. Refusals are warning banners with "Open in Editor" when the
// selection has a source position; where the engine says the text is
// written in another file (MDX content a layout or `<Content />` renders on
// the route shown), the button opens that file instead. A click on such
// content selects the element that holds it; the same answer then says at
// once where the content is written.
//
// The editor holds the keyboard: once it is open the canvas is given the
// focus, whichever control asked for it (the canvas, a component tree row,
// the menu, a shortcut). And while it is open or opening, element commands
// leave the selection alone (`isEditorOpen`): a key that reached another
// control must not delete or replace the element whose text is being typed.
// Owned by the root object; main loop only.

#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Models/SelectedElementInfo.hpp"
#include "Support/Async.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace plivar {

class CanvasBridging;
class ChaosDiagnosticsLogger;
class EngineServing;
class NavigationStore;
class SelectionStore;
class WindowUIStore;

struct CanvasTextEditSession {
    // The runtime's DOM id of the element whose editor is open.
    std::string domId;
    // The oid the text is saved under: the definition's root oid in
    // definition scope, else the element's own.
    std::string oid;
    // The selection's source position when editing began.
    std::optional<SourceLocationTarget> sourceTarget;

    bool operator==(const CanvasTextEditSession&) const = default;
};

class CanvasTextEditing {
public:
    struct Dependencies {
        ChaosDiagnosticsLogger& logger;
        EngineServing& engine;
        CanvasBridging& canvas;
        SelectionStore& selection;
        WindowUIStore& window;
        // Its route is the page the engine judges a layout's `{children}` by.
        const NavigationStore& navigation;
        // The root's session generation, read whenever a begin resumes.
        const std::uint64_t& sessionGeneration;
        // Gives the canvas the keyboard, so that the page's editor gets the keys.
        std::function<void()> focusCanvas;
    };

    explicit CanvasTextEditing(Dependencies dependencies);
    CanvasTextEditing(const CanvasTextEditing&) = delete;
    CanvasTextEditing& operator=(const CanvasTextEditing&) = delete;

    const std::optional<CanvasTextEditSession>& session() const { return session_; }
    // From an accepted request until the engine and the page have answered,
    // and from then on while the page's editor holds the page's keyboard: the
    // page says when its editor closes (a commit, Escape, a press elsewhere),
    // which the session alone does not learn.
    bool isEditorOpen() const;
    // The page's reports of its keyboard entering or leaving a text editor.
    void pageTextFocusChanged(bool inEditor) { pageTextFocus_ = inEditor; }

    // Nothing outside edit mode or without a selected element and durable
    // edit oid; otherwise the begin runs as a task (replacing one still
    // asking the engine) and any refusal is a banner. `preferredText` is the
    // text the page showed, when it asked.
    void request(const std::optional<std::string>& preferredText);
    // Closes the open editor without committing and shows `feedback` for 4 s;
    // nothing at all (no banner either) when no editor is open.
    void cancel(const std::optional<OperationFeedback>& feedback);
    // The editor committed: the session ends, the page closed its editor.
    void endSession() { session_.reset(); }
    // The canvas selected `domId` from a click on content inside it that has
    // no source id: when the engine says that content is written in another
    // file, an info banner names the file and offers to open it.
    void explainContentSelection(std::string domId, std::string oid);
    // Forgets the session and any begin under way; `pageRemains` false when
    // the page itself is gone (a full load), so nothing is sent to it.
    void forget(bool pageRemains);

private:
    Task<void> begin(std::string domId, std::string durableEditOid, std::optional<std::string> preferredText,
                     std::uint64_t sessionGeneration);
    Task<void> explainContent(std::string domId, std::string oid, std::uint64_t sessionGeneration);
    void presentUnavailable(const std::string& message, const std::optional<std::string>& contentFile = std::nullopt);

    Dependencies deps_;
    std::optional<CanvasTextEditSession> session_;
    TaskHandle beginTask_;
    TaskHandle explainTask_;
    // A begin is waiting for the page's answer: the page may have opened an
    // editor the session does not know of yet.
    bool beginPending_ = false;
    // The page's latest report: its keyboard is in a text editor.
    bool pageTextFocus_ = false;
};

} // namespace plivar
