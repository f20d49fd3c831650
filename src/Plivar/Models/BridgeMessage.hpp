#pragma once
// A message from the JavaScript runtime injected into the previewed page,
// posted on the "plivar" message channel, and the element bounds it carries
// (this header holds `BridgeMessage` and `ElementRect`).
//
// Only `type` is required; every other key may be missing or null, and both
// mean "no value". Keys the record does not list (the runtime's `component`
// on "elementSelected", `tag` on "elementHovered") are dropped. A wrong JSON
// type under any listed key, a tree node without `children` or a `rect`
// missing one of its numbers fails the whole message; the receiver drops it.
//
// Which keys each `type` fills:
//   "elementSelected"            domId, oid, tagName, className, computed colours, viewportWidth,
//                                colorScheme, holdingVariants, rect, throughContent (when the click
//                                landed on content without a source id inside the element)
//   "canvasConditionsChanged"    domId, oid, viewportWidth, colorScheme, holdingVariants (of the
//                                selection, after a resize, a switch of colour scheme or a change
//                                of the element)
//   "computedColorsChanged"      domId, oid, computed colours (of the selection, after the page
//                                changed them without selecting it again)
//   "elementDeselected"          none
//   "elementHovered"             domId, oid, rect (ignored by the receiver)
//   "textEditRequested"          domId, oid, oldText, clientTimestampMs
//   "actionApplied"              actionType "textEdit": domId, oid, oldText, newText, clientTimestampMs;
//                                actionType "move": domId, oid, target parent, insert-before, traceId, clientTimestampMs
//   "domTree"                    tree, pageURL, pageError, traceId, clientTimestampMs
//   "navigationLocationChanged"  pageURL, navigationID, clientTimestampMs
//   "navigationRendered"         pageURL, navigationID, clientTimestampMs
//   "pageLocationChanged"        pageURL, clientTimestampMs
//   "elementMoved"               a move request the receiver understands; never sent by the runtime

#include "Plivar/Models/DomTreeNode.hpp"
#include "Plivar/Models/RuntimeNodeRef.hpp"
#include "Support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

// Bounding box in CSS pixels; `x` and `y` are the top-left corner relative to
// the page's viewport. All four numbers are required.
struct ElementRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const ElementRect&) const = default;
};

void fromJson(const Json& json, ElementRect& value);
Json toJson(const ElementRect& value);

struct BridgeMessage {
    std::string type;
    std::optional<std::string> domId;
    std::optional<std::string> oid;
    // Display label: the element's `data-component`, else the friendly name of
    // its tag, else the lower-case tag name.
    std::optional<std::string> tagName;
    std::optional<ElementRect> rect;
    std::optional<std::string> className;
    std::optional<std::string> computedBackgroundColor;
    std::optional<std::string> computedTextColor;
    // With a selection: the page's width in CSS pixels and its colour scheme
    // ("light" or "dark"), which decide the classes in effect.
    std::optional<std::int64_t> viewportWidth;
    std::optional<std::string> colorScheme;
    // The variants of the selection's classes that hold for it, separated by spaces.
    std::optional<std::string> holdingVariants;
    // "elementSelected" from a click on an element without a source id inside
    // the one selected (content compiled from MDX, say).
    std::optional<bool> throughContent;
    std::optional<std::vector<DomTreeNode>> tree;
    std::optional<std::string> targetParentDomId;
    std::optional<std::string> targetParentOid;
    // Absent when the moved element was placed last.
    std::optional<std::string> insertBeforeDomId;
    std::optional<std::string> insertBeforeOid;
    // With a move: the file and file version each named oid was taken from
    // (`domId` unused there).
    std::optional<std::vector<RuntimeNodeRef>> origins;
    // "move" or "textEdit" in an "actionApplied" message.
    std::optional<std::string> actionType;
    std::optional<std::string> newClassName;
    std::optional<std::string> oldText;
    std::optional<std::string> newText;
    std::optional<std::string> pageURL;
    // With an empty tree: why the page shows nothing of the project's (its
    // first uncaught error, or the error the page or its overlay shows).
    std::optional<std::string> pageError;
    std::optional<std::string> navigationID;
    std::optional<std::string> traceId;
    // The page's clock at posting, in milliseconds since the Unix epoch.
    std::optional<double> clientTimestampMs;

    bool operator==(const BridgeMessage&) const = default;
};

void fromJson(const Json& json, BridgeMessage& value);
Json toJson(const BridgeMessage& value);

} // namespace plivar
