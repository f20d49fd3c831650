/*
 * Runs the path from typed text to a submitted token list. Typing goes into draft_, and submit()
 * refuses the text, sends its tokens at once, or starts checkThenSend() when the project must
 * confirm the class first. seed() brings in values from outside and replaces the text only when
 * the draft says so. The oid taken at the submit is compared with shownOid_ when the answer
 * arrives, which decides whether this field may still be marked or cleared.
 */
#include "Plivar/Views/Inspector/InspectorValueField.hpp"

#include "Plivar/Views/TextUndoHistory.hpp"

#include <gtkmm/eventcontrollerfocus.h>

#include <glib.h>

namespace plivar {

void applyInspectorValueFieldChrome(Gtk::Entry& entry)
{
    entry.set_has_frame(false);
    entry.add_css_class("plivar-inspector-value-field");
    entry.set_size_request(-1, 28);
}

InspectorValueField::InspectorValueField(std::string prefix, const std::string& placeholder)
    : prefix_(std::move(prefix))
{
    applyInspectorValueFieldChrome(*this);
    if (!placeholder.empty())
        set_placeholder_text(placeholder);
    reasonLabel_ = Gtk::make_managed<Gtk::Label>(InspectorFreeTextValue::kRefusalReason);
    reasonLabel_->add_css_class("caption");
    reasonLabel_->add_css_class("plivar-inspector-refusal-reason");
    reasonLabel_->set_wrap(true);
    reasonLabel_->set_xalign(0);
    reasonLabel_->set_visible(false);
    hintLabel_ = Gtk::make_managed<Gtk::Label>();
    hintLabel_->add_css_class("caption");
    hintLabel_->add_css_class("dim-label");
    hintLabel_->set_xalign(1);
    hintLabel_->set_visible(false);
    signal_changed().connect([this] {
        // set_text() in seed() emits this signal too; without the flag a seeded value would count
        // as typing and be submitted on leaving the field.
        if (seeding_)
            return;
        draft_.edit(get_text());
        typedSinceSubmit_ = true;
        // The answer for what was submitted no longer fits the text.
        checkTask_.cancel();
        setRefused(false);
        showHint();
    });
    signal_activate().connect(sigc::mem_fun(*this, &InspectorValueField::submit));
    // Leaving the field applies what was typed, as Return does: a click on
    // another element takes the focus before that element is selected, so
    // the value still goes to the element it was typed for.
    auto focus = Gtk::EventControllerFocus::create();
    focus->signal_leave().connect([this] {
        if (typedSinceSubmit_)
            submit();
    });
    add_controller(focus);
}

void InspectorValueField::seed(std::string_view oid, const std::optional<std::string>& parsedValue,
    const std::vector<std::string>& raw)
{
    // The token list and the oid are refreshed even when the draft keeps its text, so a later
    // submit builds on the current list.
    raw_ = raw;
    const bool anotherElement = oid != shownOid_;
    shownOid_ = oid;
    if (!draft_.seed(oid, parsedValue))
        return;
    // A value left waiting for its check still belongs to its element; one
    // for this element no longer fits the value it now has.
    std::erase_if(leftChecks_, [](const TaskHandle& check) { return !check.isRunning(); });
    // Moved away before the cancel below, which would otherwise end the check of the element just
    // left.
    if (anotherElement && checkTask_.isRunning())
        leftChecks_.push_back(std::move(checkTask_));
    checkTask_.cancel();
    typedSinceSubmit_ = false;
    seeding_ = true;
    set_text(draft_.text());
    seeding_ = false;
    forgetTextUndoHistory(*this);
    setRefused(false);
    showHint();
}

void InspectorValueField::setRefused(bool refused, const std::string& reason)
{
    if (refused) {
        add_css_class("refused");
        reasonLabel_->set_text(reason);
    } else {
        remove_css_class("refused");
    }
    reasonLabel_->set_visible(refused);
}

void InspectorValueField::showHint()
{
    const auto pixels = InspectorFreeTextValue::from(draft_.text()).pixels;
    if (pixels) {
        char text[48];
        // %g drops trailing zeros: 10.0 shows as "10 px" and 2.5 as "2.5 px".
        g_snprintf(text, sizeof text, "%g px", *pixels);
        hintLabel_->set_text(text);
    }
    hintLabel_->set_visible(pixels.has_value());
}

void InspectorValueField::submit()
{
    // Cleared first, so leaving the field after Return does not submit the same text again.
    typedSinceSubmit_ = false;
    checkTask_.cancel();
    const auto typed = InspectorFreeTextValue::from(draft_.text());
    if (typed.kind == InspectorFreeTextValue::Kind::refused) {
        setRefused(true, typed.reason);
        return;
    }
    auto tokens = draft_.submittedTokens(raw_, prefix_);
    if (!tokens)
        return;
    if (typed.kind == InspectorFreeTextValue::Kind::value && typed.needsProjectCheck) {
        // Bound now, while the field still shows the element the text was typed for. The class to
        // check joins prefix and value: "gap" and "gutter" give "gap-gutter".
        auto bound = submitBinder_ ? submitBinder_(*tokens) : BoundClassEdit {};
        checkTask_.start(checkThenSend(lifetime_, prefix_ + "-" + typed.value, typed.standard, std::move(*tokens),
            std::move(bound), shownOid_));
        return;
    }
    send(*tokens);
}

// The text and token arguments are taken by value because the coroutine can outlive the locals of
// submit().
Task<void> InspectorValueField::checkThenSend(std::weak_ptr<void> alive, std::string utilityClass, bool standard,
    std::vector<std::string> tokens, BoundClassEdit bound, std::string oid)
{
    std::optional<bool> known;
    if (classCheck_) {
        try {
            auto checking = classCheck_(utilityClass);
            known = co_await std::move(checking);
        } catch (const TaskCancelled&) {
            throw;
        } catch (...) {
            // Unanswered: the project cannot say.
        }
    }
    co_await checkCancellation();
    // Tested before any member is used after the wait, since the field may have been destroyed
    // meanwhile.
    if (alive.expired())
        co_return;
    const bool shown = oid == shownOid_;
    // A definite answer wins over the standard flag: false refuses even a standard value, while no
    // answer lets a standard one through and refuses the rest.
    if (!known.value_or(standard)) {
        const auto reason = InspectorFreeTextValue::unknownClassReason(utilityClass);
        if (shown)
            setRefused(true, reason);
        else if (bound)
            bound(reason);
        co_return;
    }
    // Once another element is shown, the draft and undo history belong to that one and must stay
    // as they are.
    if (shown) {
        forgetTextUndoHistory(*this);
        draft_.markSubmitted();
    }
    if (bound)
        bound(std::nullopt);
    else if (shown)
        tokensSubmitted_.emit(tokens);
}

void InspectorValueField::send(const std::vector<std::string>& tokens)
{
    // The typing is the application's edit now: Ctrl+Z undoes that.
    forgetTextUndoHistory(*this);
    draft_.markSubmitted();
    tokensSubmitted_.emit(tokens);
}

} // namespace plivar
