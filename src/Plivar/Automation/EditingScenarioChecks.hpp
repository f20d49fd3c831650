#pragma once
// The pure reads of the editing scenarios: what they look up in a source
// file's text and in the design-system manifest. No I/O; the runner reads
// the files and the stores and hands their contents in.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/EditAction.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

// The class attribute of the laboratory card that carries `label`: from the
// first `label`, back to the nearest `<article className="` before it, then
// up to the next double quote. None when the label, the opening or the
// closing quote is missing, so a card that changed shape never passes a check.
std::optional<std::string> canaryClassString(std::string_view source, std::string_view label);

// The first editable token of the manifest with `name` and `kind` whose scope
// title is `preferredScopeTitle`, else the first editable one of any scope.
// Read-only tokens are never chosen: the scenarios save into what they find.
std::optional<DesignToken> editableDesignToken(const DesignSystemManifest* manifest, std::string_view name,
    DesignTokenKind kind, const std::optional<std::string>& preferredScopeTitle);

// Why a saved inline text edit is not what the file shows, or none: the new
// text must be in `file` and the text it replaced gone from it (a sentence
// added beside the old one is not an edit of it).
std::optional<std::string> textEditFileProblem(std::string_view source, const std::string& file,
    std::string_view newText, std::string_view previousText);

// Whether a design-token save committed a checkpoint of its own: the cursor
// moved up by exactly one, onto a token update. An older token update at the
// end of the history says nothing about a save that wrote nothing.
bool committedOwnDesignTokenUpdate(const std::vector<EditActionKind>& entryKinds, std::size_t cursorBefore,
    std::size_t cursorAfter);

// Whether `text` contains `piece` (the scenarios' file checks are plain,
// case-sensitive substring tests).
inline bool containsText(std::string_view text, std::string_view piece)
{
    return text.find(piece) != std::string_view::npos;
}

} // namespace plivar
