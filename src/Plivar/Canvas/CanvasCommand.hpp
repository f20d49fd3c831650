#pragma once
// One call from the application into the canvas runtime (`window.__plivar`),
// rendered as the exact JavaScript text the page evaluates.
//
// Every script goes through optional chaining on the runtime's global, so a
// page without the runtime evaluates it to undefined instead of failing; the
// bridge maps undefined to its default answers. Strings enter a script only
// through `stringLiteral`, which also the navigation scripts and anything else
// the application sends to the page must use.
//
// Runtime functions the application never calls (highlightElement,
// setDragEnabled, moveElement, settleOptimisticMoves, ...) have no case on
// purpose; startObservedNavigation is called only from the soft-navigation
// script.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace plivar {

class CanvasCommand {
public:
    struct PrefetchRoutes {
        std::vector<std::string> paths;
        bool operator==(const PrefetchRoutes&) const = default;
    };
    struct WarmRoutes {
        std::vector<std::string> paths;
        bool operator==(const WarmRoutes&) const = default;
    };
    struct SelectElement {
        std::string domId;
        bool operator==(const SelectElement&) const = default;
    };
    struct Deselect {
        bool operator==(const Deselect&) const = default;
    };
    struct ScrollToElement {
        std::string domId;
        bool operator==(const ScrollToElement&) const = default;
    };
    struct GetDomTree {
        std::optional<std::string> traceId;
        bool operator==(const GetDomTree&) const = default;
    };
    struct SetMode {
        bool interactive = false;
        bool operator==(const SetMode&) const = default;
    };
    struct SetClassName {
        std::string domId;
        std::string className;
        bool operator==(const SetClassName&) const = default;
    };
    struct ApplyProvisionalStyles {
        std::string css;
        bool operator==(const ApplyProvisionalStyles&) const = default;
    };
    // An empty value takes the property's preview away.
    struct PreviewStyle {
        std::string domId;
        std::string property;
        std::string value;
        bool operator==(const PreviewStyle&) const = default;
    };
    struct ClearStylePreviews {
        bool operator==(const ClearStylePreviews&) const = default;
    };
    struct BeginTextEditing {
        std::string domId;
        std::string initialText;
        bool operator==(const BeginTextEditing&) const = default;
    };
    struct DeleteElement {
        std::string domId;
        bool operator==(const DeleteElement&) const = default;
    };
    // `requestId` tags the placeholder so RemoveInsertedPlaceholders can take
    // exactly it away once the saved element renders or the save fails.
    struct InsertElement {
        std::string tag;
        std::string parentDomId;
        std::optional<std::string> insertBeforeDomId;
        std::optional<std::string> className;
        std::optional<std::string> requestId;
        bool operator==(const InsertElement&) const = default;
    };
    // Without a request id every placeholder goes.
    struct RemoveInsertedPlaceholders {
        std::optional<std::string> requestId;
        bool operator==(const RemoveInsertedPlaceholders&) const = default;
    };
    struct StartOptimisticMove {
        std::string domId;
        std::string targetParentDomId;
        std::optional<std::string> insertBeforeDomId;
        std::string traceId;
        bool operator==(const StartOptimisticMove&) const = default;
    };
    struct CopyElement {
        std::string domId;
        bool operator==(const CopyElement&) const = default;
    };
    struct ClassName {
        std::string domId;
        bool operator==(const ClassName&) const = default;
    };
    struct ClearUndoHistory {
        bool operator==(const ClearUndoHistory&) const = default;
    };
    struct CancelTextEditing {
        bool operator==(const CancelTextEditing&) const = default;
    };
    struct ReleaseSavedDeletes {
        bool operator==(const ReleaseSavedDeletes&) const = default;
    };
    struct ReleaseSavedClassNames {
        bool operator==(const ReleaseSavedClassNames&) const = default;
    };
    struct FollowSavedClassNames {
        bool operator==(const FollowSavedClassNames&) const = default;
    };
    // One move's preview, or every pending one when no trace id is given.
    struct AbortOptimisticMove {
        std::optional<std::string> traceId;
        bool operator==(const AbortOptimisticMove&) const = default;
    };
    struct Undo {
        bool operator==(const Undo&) const = default;
    };
    struct Redo {
        bool operator==(const Redo&) const = default;
    };
    struct AwaitPageUpdate {
        std::int64_t sinceMs;
        std::int64_t waitMs;
        bool operator==(const AwaitPageUpdate&) const = default;
    };
    // The answer to the page's "keyCountRequested": the key presses the
    // window has handed to the page's document so far.
    struct KeysHandedOver {
        std::int64_t count;
        bool operator==(const KeysHandedOver&) const = default;
    };

    using Case = std::variant<PrefetchRoutes, WarmRoutes, SelectElement, Deselect, ScrollToElement, GetDomTree, SetMode,
        SetClassName, ApplyProvisionalStyles, PreviewStyle, ClearStylePreviews, BeginTextEditing, DeleteElement, InsertElement, RemoveInsertedPlaceholders,
        StartOptimisticMove, CopyElement, ClassName, ClearUndoHistory, CancelTextEditing, ReleaseSavedDeletes, ReleaseSavedClassNames, FollowSavedClassNames, AbortOptimisticMove,
        Undo, Redo, AwaitPageUpdate, KeysHandedOver>;

    // From any case record: CanvasCommand command = CanvasCommand::Undo{};
    template <class T>
        requires std::is_constructible_v<Case, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, CanvasCommand>)
    CanvasCommand(T&& value) : value_(std::forward<T>(value))
    {
    }

    static CanvasCommand prefetchRoutes(std::vector<std::string> paths) { return PrefetchRoutes{std::move(paths)}; }
    static CanvasCommand warmRoutes(std::vector<std::string> paths) { return WarmRoutes{std::move(paths)}; }
    static CanvasCommand selectElement(std::string domId) { return SelectElement{std::move(domId)}; }
    static CanvasCommand deselect() { return Deselect{}; }
    static CanvasCommand scrollToElement(std::string domId) { return ScrollToElement{std::move(domId)}; }
    static CanvasCommand getDomTree(std::optional<std::string> traceId = std::nullopt)
    {
        return GetDomTree{std::move(traceId)};
    }
    static CanvasCommand setMode(bool interactive) { return SetMode{interactive}; }
    static CanvasCommand setClassName(std::string domId, std::string className)
    {
        return SetClassName{std::move(domId), std::move(className)};
    }
    static CanvasCommand applyProvisionalStyles(std::string css) { return ApplyProvisionalStyles{std::move(css)}; }
    static CanvasCommand previewStyle(std::string domId, std::string property, std::string value)
    {
        return PreviewStyle{std::move(domId), std::move(property), std::move(value)};
    }
    static CanvasCommand clearStylePreviews() { return ClearStylePreviews{}; }
    static CanvasCommand beginTextEditing(std::string domId, std::string initialText)
    {
        return BeginTextEditing{std::move(domId), std::move(initialText)};
    }
    static CanvasCommand deleteElement(std::string domId) { return DeleteElement{std::move(domId)}; }
    static CanvasCommand insertElement(std::string tag, std::string parentDomId,
        std::optional<std::string> insertBeforeDomId = std::nullopt,
        std::optional<std::string> className = std::nullopt, std::optional<std::string> requestId = std::nullopt)
    {
        return InsertElement{std::move(tag), std::move(parentDomId), std::move(insertBeforeDomId),
            std::move(className), std::move(requestId)};
    }
    static CanvasCommand removeInsertedPlaceholders(std::optional<std::string> requestId = std::nullopt)
    {
        return RemoveInsertedPlaceholders{std::move(requestId)};
    }
    static CanvasCommand startOptimisticMove(std::string domId, std::string targetParentDomId,
        std::optional<std::string> insertBeforeDomId, std::string traceId)
    {
        return StartOptimisticMove{std::move(domId), std::move(targetParentDomId), std::move(insertBeforeDomId),
            std::move(traceId)};
    }
    static CanvasCommand copyElement(std::string domId) { return CopyElement{std::move(domId)}; }
    static CanvasCommand className(std::string domId) { return ClassName{std::move(domId)}; }
    static CanvasCommand clearUndoHistory() { return ClearUndoHistory{}; }
    static CanvasCommand cancelTextEditing() { return CancelTextEditing{}; }
    static CanvasCommand releaseSavedDeletes() { return ReleaseSavedDeletes{}; }
    static CanvasCommand releaseSavedClassNames() { return ReleaseSavedClassNames{}; }
    static CanvasCommand followSavedClassNames() { return FollowSavedClassNames{}; }
    static CanvasCommand abortOptimisticMove(std::optional<std::string> traceId = std::nullopt)
    {
        return AbortOptimisticMove{std::move(traceId)};
    }
    static CanvasCommand undo() { return Undo{}; }
    static CanvasCommand redo() { return Redo{}; }
    static CanvasCommand awaitPageUpdate(std::int64_t sinceMs, std::int64_t waitMs)
    {
        return AwaitPageUpdate{sinceMs, waitMs};
    }
    static CanvasCommand keysHandedOver(std::int64_t count) { return KeysHandedOver{count}; }

    const Case& value() const { return value_; }

    // The JavaScript text evaluated in the page, e.g.
    // "window.__plivar?.selectElement('dom-7')".
    std::string script() const;

    // Any string as a single-quoted JavaScript literal. In this order, every
    // occurrence: backslash -> \\, apostrophe -> \', line feed -> \n,
    // carriage return -> \r, U+2028 -> \u2028, U+2029 -> \u2029; then the
    // result is put between apostrophes. Nothing else changes (tabs, quotation
    // marks, other control characters and non-ASCII text pass as they are).
    // The result is always a single line; U+2028/U+2029 are escaped because
    // engines before ES2019 read them as line ends inside a literal.
    static std::string stringLiteral(std::string_view text);

    bool operator==(const CanvasCommand&) const = default;

private:
    Case value_;
};

} // namespace plivar
