#pragma once
// The page scripts through which UI-test commands find and work elements in
// the canvas the way a person would: by the text a person reads on them.
//
// Every script is one arrow function called at once, "(() => { ... })()",
// built from fixed text. What comes from outside (labels, a typed value, an
// oid, credentials, the expected origin) enters only as a JSON literal made
// by `literal`, assigned to a constant at the top of the script; nothing is
// ever spliced into a selector or into code.
//
// Labels are compared after normalisation (curly quotes and the ellipsis
// character made plain, trimmed, runs of white space made one space, lower
// case; blank gives nothing). An element matches exactly when its label
// equals a requested label and loosely when one contains the other; loose
// matches count only when there is no exact one. Candidates must be rendered
// (display, visibility) and larger than 1 by 1 pixel.
//
// Results: the label scripts answer the matched element's own normalised
// label, or null (the scenario-replay scripts are described with them); `selectElementByOid` and `submitPasswordLogin` answer a
// Boolean; `textColorClassCandidates` answers JSON text or null.

#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class UITestPageScripts {
public:
    // A JavaScript literal of the text (JSON, every non-ASCII character
    // escaped, ill-formed UTF-8 replaced), or of the list.
    static std::string literal(std::string_view text);
    static std::string literal(const std::vector<std::string>& texts);

    // Selects, in the editor, the smallest visible element carrying a
    // "data-oid" whose label (aria-label, data-value, title, text) matches;
    // the runtime's own overlays never match. The element is handed to the
    // runtime's selectElement by its DOM id, so the matched instance is the
    // one selected even when its oid is shared.
    static std::string selectElement(const std::vector<std::string>& labels);

    // Clicks the first visible, enabled control (button, link, summary,
    // button/link/tab/menuitem/option role, anything with an aria-label) whose
    // label (aria-label, title, placeholder, name, id, data-testid, the
    // elements of aria-labelledby, its labels, text, value) matches.
    static std::string clickElement(const std::vector<std::string>& labels);

    // Types `value` into the first visible, enabled field (input, textarea,
    // editable region, text box role) whose label matches: through the
    // native value setter plus "input" and "change" events for inputs and
    // text areas, as text content plus an "insertText" input event otherwise.
    static std::string setTextValue(const std::vector<std::string>& labels, std::string_view value);

    // Clicks the first visible option-like element (option, menu item,
    // collection item, selected or stateful element, button) whose label
    // (as for `selectElement`) matches.
    static std::string chooseOption(const std::vector<std::string>& optionLabels);

    // Scenario replays. The click scripts answer a matched link (an `a`
    // element with a non-empty href) with its absolute address and leave it
    // unclicked; anything else matched is clicked and answers true; no match
    // answers false. The label click takes the candidates of `clickElement`.
    static std::string clickElementOrLink(const std::vector<std::string>& labels);
    // The first element for `selector`, when it is visible. A selector the
    // page cannot parse makes the evaluation fail.
    static std::string clickSelectorOrLink(std::string_view selector);
    // True when the first element for `selector` exists and is visible.
    static std::string elementIsVisible(std::string_view selector);
    // True when any control, link or field, hidden or not, has a label
    // (aria-label, title, placeholder, name, id, data-testid, text) that
    // contains or is contained in a requested label.
    static std::string labelsArePresent(const std::vector<std::string>& labels);
    // True when a visible element (not aria-hidden) under the body has a
    // text that contains a requested label whole: a nav link "Orders" does
    // not show the label "Orders Empty State".
    static std::string visibleTextContains(const std::vector<std::string>& labels);
    // A label script made to answer true when it matched, false otherwise.
    static std::string matched(std::string_view labelScript);

    // Hands the first element whose "data-oid" equals `oid` to the runtime's
    // selectElement by its DOM id; false when there is no such element or
    // the runtime has not given it a DOM id yet.
    static std::string selectElementByOid(std::string_view oid);

    // JSON text of [{oid, className}] for the first element carrying `oid`
    // and then each of its instrumented ancestors outwards, skipping those
    // without a class; null when no element carries the oid.
    static std::string textColorClassCandidates(std::string_view oid);

    // Fills the page's e-mail and password fields and submits their form
    // through its "sign in" submit button; false when any of them is missing
    // or when the page's origin is not `expectedOrigin`, so credentials are
    // only ever typed into the development server's own pages. A submission
    // the page leaves to the browser with method GET (the password would
    // travel in the address) is cancelled and answers false.
    static std::string submitPasswordLogin(std::string_view email, std::string_view password,
        std::string_view expectedOrigin);
};

} // namespace plivar
