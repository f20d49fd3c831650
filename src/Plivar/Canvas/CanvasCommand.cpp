/*
 * Renders a canvas command as the JavaScript call that carries it out on the page's
 * `window.__plivar` object. script() picks the branch for the alternative held in the variant,
 * turns its fields into JavaScript literals and hands them to `call`, which joins them into one
 * expression. Text fields pass through stringLiteral on the way, directly or through the list and
 * optional helpers, while numbers are written bare. The result has no trailing semicolon, which
 * lets a caller wrap it in another expression or chain it with a second call.
 */
#include "Plivar/Canvas/CanvasCommand.hpp"

#include <type_traits>

namespace plivar {
namespace {

// The `?.` makes the whole call give undefined, not throw, in a page where the runtime object does
// not exist. It guards only that object: a runtime lacking the named function still raises an
// error.
constexpr std::string_view kCallPrefix = "window.__plivar?.";

// Renders a JavaScript array of quoted strings: the paths /a and /b give `['/a', '/b']`, and an
// empty list gives `[]`.
std::string listLiteral(const std::vector<std::string>& items)
{
    std::string text = "[";
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0)
            text += ", ";
        text += CanvasCommand::stringLiteral(items[index]);
    }
    text += "]";
    return text;
}

// `absent` is written as bare code, so "null" becomes the JavaScript value null and not the string
// 'null'. A present but empty text is still a value and gives `''`.
std::string literalOr(const std::optional<std::string>& value, std::string_view absent)
{
    return value ? CanvasCommand::stringLiteral(*value) : std::string(absent);
}

// "window.__plivar?.name(arg1, arg2)"
std::string call(std::string_view function, std::initializer_list<std::string> arguments = {})
{
    // Arguments are joined exactly as they come, so a caller must pass finished literals; raw text
    // here would become code.
    std::string text(kCallPrefix);
    text += function;
    text += "(";
    bool first = true;
    for (const auto& argument : arguments) {
        if (!first)
            text += ", ";
        text += argument;
        first = false;
    }
    text += ")";
    return text;
}

} // namespace

// Makes a single-quoted JavaScript literal that evaluates back to the text: `it's` becomes
// `'it\'s'`. Double quotes need no escape inside single quotes and stay as they are.
std::string CanvasCommand::stringLiteral(std::string_view text)
{
    // One pass is equivalent to the ordered replacements: no replacement
    // produces a character that a later step would replace again.
    std::string quoted;
    // Room for the text and its two quotes. Escapes can outgrow this, and the string then
    // reallocates as usual.
    quoted.reserve(text.size() + 2);
    quoted += '\'';
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char character = text[index];
        switch (character) {
        case '\\':
            // Without this a text ending in a backslash would escape the closing quote and leave
            // the literal open.
            quoted += "\\\\";
            // Continues the for loop, not the switch, so the plain character is not appended again
            // below.
            continue;
        case '\'':
            quoted += "\\'";
            continue;
        case '\n':
            // A raw line break inside a quoted literal is a syntax error, so the whole script
            // would fail to parse.
            quoted += "\\n";
            continue;
        case '\r':
            quoted += "\\r";
            continue;
        default:
            break;
        }
        // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
        if (static_cast<unsigned char>(character) == 0xE2 && index + 2 < text.size()
            && static_cast<unsigned char>(text[index + 1]) == 0x80) {
            // The bound checked above makes this third byte exist. A text cut off after E2 80
            // fails that check and is copied byte by byte.
            const auto last = static_cast<unsigned char>(text[index + 2]);
            // Other characters share the first two bytes, such as the en dash (E2 80 93), and must
            // pass through unchanged.
            if (last == 0xA8 || last == 0xA9) {
                quoted += last == 0xA8 ? "\\u2028" : "\\u2029";
                // Skips the two remaining bytes; the loop's own increment steps over the first. A
                // separator starting at index 4 is thus followed by index 7.
                index += 2;
                continue;
            }
        }
        quoted += character;
    }
    quoted += '\'';
    return quoted;
}

std::string CanvasCommand::script() const
{
    const auto Q = [](const std::string& text) { return stringLiteral(text); };
    return std::visit(
        [&](const auto& command) -> std::string {
            using T = std::decay_t<decltype(command)>;
            if constexpr (std::is_same_v<T, PrefetchRoutes>) {
                // The list is one array argument, not one argument for each path.
                return call("prefetchRoutes", {listLiteral(command.paths)});
            } else if constexpr (std::is_same_v<T, WarmRoutes>) {
                return call("warmRoutes", {listLiteral(command.paths)});
            } else if constexpr (std::is_same_v<T, AwaitPageUpdate>) {
                return call("awaitPageUpdate", {std::to_string(command.sinceMs), std::to_string(command.waitMs)});
            } else if constexpr (std::is_same_v<T, KeysHandedOver>) {
                return call("keysHandedOver", {std::to_string(command.count)});
            } else if constexpr (std::is_same_v<T, SelectElement>) {
                return call("selectElement", {Q(command.domId)});
            } else if constexpr (std::is_same_v<T, Deselect>) {
                return call("deselect");
            } else if constexpr (std::is_same_v<T, ScrollToElement>) {
                return call("scrollToElement", {Q(command.domId)});
            } else if constexpr (std::is_same_v<T, GetDomTree>) {
                // Without a trace id the call has no argument at all, not an explicit null.
                if (command.traceId)
                    return call("getDomTree", {Q(*command.traceId)});
                return call("getDomTree");
            } else if constexpr (std::is_same_v<T, SetMode>) {
                // The flag travels as a mode name, 'interactive' or 'edit', not as a Boolean.
                return call("setMode", {Q(command.interactive ? "interactive" : "edit")});
            } else if constexpr (std::is_same_v<T, SetClassName>) {
                return call("setClassName", {Q(command.domId), Q(command.className)});
            } else if constexpr (std::is_same_v<T, ApplyProvisionalStyles>) {
                // The style sheet travels as a single literal, with its line breaks escaped.
                return call("applyProvisionalStyles", {Q(command.css)});
            } else if constexpr (std::is_same_v<T, PreviewStyle>) {
                return call("previewStyle", {Q(command.domId), Q(command.property), Q(command.value)});
            } else if constexpr (std::is_same_v<T, ClearStylePreviews>) {
                return call("clearStylePreviews");
            } else if constexpr (std::is_same_v<T, BeginTextEditing>) {
                return call("beginTextEditing", {Q(command.domId), Q(command.initialText)});
            } else if constexpr (std::is_same_v<T, DeleteElement>) {
                return call("deleteElement", {Q(command.domId)});
            } else if constexpr (std::is_same_v<T, InsertElement>) {
                // The request id is a fifth argument only when there is one, so
                // an untagged insert keeps its four-argument form.
                if (command.requestId)
                    return call("insertElement",
                        {Q(command.tag), Q(command.parentDomId), literalOr(command.insertBeforeDomId, "null"),
                            literalOr(command.className, "undefined"), Q(*command.requestId)});
                // The two absent values differ on purpose in form: tag div under p1 with neither
                // given renders `insertElement('div', 'p1', null, undefined)`. In JavaScript
                // undefined lets a parameter default apply, while null does not. Both places are
                // always filled, so a later argument cannot slide forward.
                return call("insertElement",
                    {Q(command.tag), Q(command.parentDomId), literalOr(command.insertBeforeDomId, "null"),
                        literalOr(command.className, "undefined")});
            } else if constexpr (std::is_same_v<T, RemoveInsertedPlaceholders>) {
                if (command.requestId)
                    return call("removeInsertedPlaceholders", {Q(*command.requestId)});
                return call("removeInsertedPlaceholders");
            } else if constexpr (std::is_same_v<T, StartOptimisticMove>) {
                // With no sibling to insert before, the third argument is null, which keeps the
                // trace id in fourth place.
                return call("startOptimisticMove",
                    {Q(command.domId), Q(command.targetParentDomId), literalOr(command.insertBeforeDomId, "null"),
                        Q(command.traceId)});
            } else if constexpr (std::is_same_v<T, CopyElement>) {
                return call("copyElement", {Q(command.domId)});
            } else if constexpr (std::is_same_v<T, ClassName>) {
                return call("className", {Q(command.domId)});
            } else if constexpr (std::is_same_v<T, ClearUndoHistory>) {
                return call("clearUndoHistory");
            } else if constexpr (std::is_same_v<T, CancelTextEditing>) {
                return call("cancelTextEditing");
            } else if constexpr (std::is_same_v<T, ReleaseSavedDeletes>) {
                return call("releaseSavedDeletes");
            } else if constexpr (std::is_same_v<T, ReleaseSavedClassNames>) {
                return call("releaseSavedClassNames");
            } else if constexpr (std::is_same_v<T, FollowSavedClassNames>) {
                return call("followSavedClassNames");
            } else if constexpr (std::is_same_v<T, AbortOptimisticMove>) {
                if (command.traceId)
                    return call("abortOptimisticMove", {Q(*command.traceId)});
                return call("abortOptimisticMove");
            } else if constexpr (std::is_same_v<T, Undo>) {
                return call("undo");
            } else {
                // Checked at compile time: a new alternative added to the variant without a branch
                // above lands here and stops the build, so it cannot be rendered as a redo.
                static_assert(std::is_same_v<T, Redo>);
                return call("redo");
            }
        },
        value_);
}

} // namespace plivar
