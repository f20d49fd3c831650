#pragma once
// The base of the nine class sections the inspector panel stacks (layout,
// spacing, sizing, typography, colours, borders, effects, visibility, raw
// classes).
//
// The panel creates a section once, when class sections first show for a
// selection, with an `InspectorSectionEnvironment`, and calls `update` with
// the current `InspectorSectionContext` right away and after every change of
// what it shows (another element, re-parsed classes, a new manifest). A
// section seeds its controls from the context without writing (pickers'
// `showValue`, fields' `seed`), and writes one utility per pick:
//
//     environment.onEdit(replaceUtility(context.raw(), "gap", classes.layout.gap, chosen));
//
// It never calls the root object for class edits itself: the panel drops a
// list that comes out unchanged, joins the tokens and applies the string.
// Callbacks a section hands to popovers, pickers, dialogs or tasks must not
// outlive it: keep the `sigc::connection`s to outside signals and disconnect
// them in the destructor (sigc++ 3.4 has no scoped_connection), and guard
// asynchronous completions with `lifetimeToken()` (see below).

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Stores/Inspector/InspectorSectionContext.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plivar {

struct InspectorSectionEnvironment {
    // The complete new token list of the element.
    std::function<void(const std::vector<std::string>&)> onEdit;
    // The root object: promoted colour edits, token reveals.
    InspectorEditing& editing;
    // A token list bound to the element shown now, for a value applied only
    // once an answer comes (the project's class check): the function
    // returned applies it to that element, selected or not by then, or tells
    // the user it was not applied there. Empty when the panel has no element
    // to bind to.
    std::function<BoundClassEdit(const std::vector<std::string>&)> bindEdit = {};
};

class InspectorClassSection : public InspectorSection {
public:
    InspectorClassSection(const std::string& title, InspectorSectionEnvironment environment)
        : InspectorSection(title), environment_(std::move(environment))
    {
    }

    virtual void update(const InspectorSectionContext& context) = 0;

protected:
    InspectorSectionEnvironment& environment() { return environment_; }

    // Expires when the section is destroyed. A callback that may run later
    // (a file chooser's response, an awaited load) captures a weak_ptr of it
    // and does nothing once it has expired.
    std::weak_ptr<void> lifetimeToken() const { return lifetime_; }

private:
    InspectorSectionEnvironment environment_;
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

} // namespace plivar
