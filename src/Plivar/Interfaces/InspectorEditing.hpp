#pragma once
// What the inspector panel and its sections ask of the root object. Every
// edit leaves the inspector through one of these operations; the root object
// checks again whether the selection may be rewritten, queues and saves the
// edit, and reports refusals itself (a banner), never to the caller.
//
// The switch of the durable edit scope is not here: the panel performs it on
// the selection store (`SelectionStore::setEditScope`).
//
// All operations are called on the main loop. The implementation lives for
// the whole run, so a section may keep a reference to it.

#include "Plivar/Models/ClassEditSubject.hpp"
#include "Plivar/Models/IconCatalog.hpp"
#include "Plivar/Models/IconEditTarget.hpp"
#include "Support/Async.hpp"

#include <optional>
#include <string>

namespace plivar {

class InspectorEditing {
public:
    InspectorEditing() = default;
    InspectorEditing(const InspectorEditing&) = delete;
    InspectorEditing& operator=(const InspectorEditing&) = delete;
    virtual ~InspectorEditing() = default;

    // The selected element's complete new class string (tokens joined by
    // single spaces; the empty string removes every class).
    virtual void applyInspectorEdit(const std::string& newClassName) = 0;
    // The new class string of an element that was selected when the edit was
    // made and may not be any more (a typed value applied once the project's
    // class check answers): it goes to that element, never to the one
    // selected since.
    virtual void applyInspectorEdit(const ClassEditSubject& subject, const std::string& newClassName) = 0;
    // Tells the user that an edit of such an element was not applied, and
    // `reason` why: its field shows another element by then, so it cannot
    // say so itself.
    virtual void reportInspectorEditNotApplied(const ClassEditSubject& subject, const std::string& reason) = 0;
    // Shows `value` for the CSS `property` on the selected element in the
    // canvas at once, writing nothing: a control being adjusted (a slider
    // dragged, a colour under the pointer). An empty value takes that
    // property's preview away. The preview ends by itself when the element's
    // classes next change, which is how an edit made at the end of the
    // gesture takes over from it without a flash of the old look.
    virtual void previewSelectedStyle(const std::string& property, const std::string& value) = 0;
    // Takes every preview away: the gesture ended without an edit.
    virtual void endStylePreview() = 0;
    // A replacement image, as a path relative to the project folder.
    virtual void swapSelectedImage(const std::string& relativePath) = 0;
    // A replacement icon, by its name in the target's icon library.
    virtual void swapSelectedIcon(const std::string& iconName) = 0;
    // Brings a design token into view in the sidebar.
    virtual void revealDesignToken(const std::string& tokenID) = 0;
    // A colour edit promoted to the shared token it comes from; `value` is
    // already a CSS colour string.
    virtual void applyPromotedColorEdit(const std::string& tokenID, const std::string& value) = 0;
    // The icon catalogue for the icon picker; throws with a message fit to
    // show when it cannot be had. The caller must not touch a view after the
    // await unless it checked the view is still there.
    virtual Task<IconCatalog> loadIconCatalog(IconProvider provider) = 0;
    // Whether the project's own Tailwind CSS (its theme included) makes a
    // rule of `utilityClass` ("w-gutter"); none when the project cannot say.
    // Same caution about views after the await.
    virtual Task<std::optional<bool>> projectKnowsClass(std::string utilityClass) = 0;
};

} // namespace plivar
