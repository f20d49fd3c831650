#pragma once
// The free-text field of an inspector row (layout gap, sizing): a plain
// entry with the inspector's value-field chrome (28 px high, 10 px side
// padding, a faint dark fill and a faint light outline, the same whether the
// field holds text or not) around an `InspectorFieldDraft`.
//
// `seed(oid, parsedValue)` gives the field the element's current value; the
// text is replaced only when the oid or the value changed since the last
// seed, so typing survives unrelated redraws, and seeding never writes.
// Return submits, and so does leaving the field with typing not yet
// submitted: `signalTokensSubmitted` carries the complete new token list
// (see `InspectorFieldDraft::submittedTokens`); a refused text writes nothing
// and marks the field (CSS class "refused") until the text changes, while
// `reasonLabel()` (placed under the field's row by the section) says why.
// A value that names a value of a scale ("64", "gutter") is sent only once
// the class check (`setClassCheck`) confirms the project knows the class;
// when it cannot say, or no check is set, only the values every Tailwind CSS
// has are sent. Typing before the answer drops it. A field left for another
// element before the answer keeps the check running for the element it was
// typed for: the submit binder (`setSubmitBinder`) bound the list to that
// element at the submit, and the answer applies it there, or, when the
// project does not know the class, has the user told (the field, showing
// another element, cannot mark it). Without a binder the value is dropped
// rather than sent for the element shown by then.
// While the text is a step of the spacing scale ("64"), `hintLabel()` (placed
// there too) shows what that step measures ("256 px").
// A seed or a submit empties the field's own undo history (TextUndoHistory),
// so Ctrl+Z right after them undoes the application's edit.

#include "Plivar/Models/ClassEditSubject.hpp"
#include "Plivar/Stores/Inspector/InspectorFieldDraft.hpp"
#include "Support/Async.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class InspectorValueField : public Gtk::Entry {
public:
    // Whether the project's Tailwind CSS makes a rule of a class; none when
    // it cannot say.
    using ClassCheck = std::function<Task<std::optional<bool>>(std::string utilityClass)>;

    // `prefix` is the utility prefix without hyphen ("gap", "min-w").
    explicit InspectorValueField(std::string prefix, const std::string& placeholder = {});

    void setClassCheck(ClassCheck check) { classCheck_ = std::move(check); }
    // Binds a submitted token list to the element shown now; the edit it
    // returns (empty: none) applies the list to that element when the class
    // check confirms it, or tells the user why it was not applied when the
    // check refuses it after the field moved on to another element.
    using SubmitBinder = std::function<BoundClassEdit(const std::vector<std::string>& tokens)>;
    void setSubmitBinder(SubmitBinder binder) { submitBinder_ = std::move(binder); }

    void seed(std::string_view oid, const std::optional<std::string>& parsedValue, const std::vector<std::string>& raw);

    const InspectorFieldDraft& draft() const { return draft_; }
    // Hidden unless the last submit was refused; the section places it.
    Gtk::Label& reasonLabel() { return *reasonLabel_; }
    // Hidden unless the text is a scale step; the section places it.
    Gtk::Label& hintLabel() { return *hintLabel_; }

    // What Return does, callable from tests. A value the project must
    // confirm is sent (or refused) when the check answers.
    void submit();
    // While a value submitted for the element shown waits for the class check.
    bool isChecking() const { return checkTask_.isRunning(); }

    sigc::signal<void(const std::vector<std::string>&)>& signalTokensSubmitted() { return tokensSubmitted_; }

private:
    void setRefused(bool refused, const std::string& reason = {});
    void showHint();
    void send(const std::vector<std::string>& tokens);
    Task<void> checkThenSend(std::weak_ptr<void> alive, std::string utilityClass, bool standard,
        std::vector<std::string> tokens, BoundClassEdit bound, std::string oid);

    std::string prefix_;
    Gtk::Label* reasonLabel_ = nullptr;
    Gtk::Label* hintLabel_ = nullptr;
    InspectorFieldDraft draft_;
    std::vector<std::string> raw_;
    bool seeding_ = false;
    // Typed since the last seed or submit: what leaving the field applies.
    bool typedSinceSubmit_ = false;
    sigc::signal<void(const std::vector<std::string>&)> tokensSubmitted_;
    ClassCheck classCheck_;
    SubmitBinder submitBinder_;
    // The oid of the element the field shows (its last seed).
    std::string shownOid_;
    TaskHandle checkTask_;
    // Checks of values submitted for elements the field no longer shows.
    std::vector<TaskHandle> leftChecks_;
    // Expires with the field; the check's answer looks at it first.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

// The chrome alone, for entries a section builds itself.
void applyInspectorValueFieldChrome(Gtk::Entry& entry);

} // namespace plivar
