#include "Plivar/Views/Inspector/InspectorValueField.hpp"

#include "Plivar/Views/TextUndoHistory.hpp"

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
    signal_changed().connect([this] {
        if (seeding_)
            return;
        draft_.edit(get_text());
        setRefused(false);
    });
    signal_activate().connect(sigc::mem_fun(*this, &InspectorValueField::submit));
}

void InspectorValueField::seed(std::string_view oid, const std::optional<std::string>& parsedValue,
    const std::vector<std::string>& raw)
{
    raw_ = raw;
    if (!draft_.seed(oid, parsedValue))
        return;
    seeding_ = true;
    set_text(draft_.text());
    seeding_ = false;
    forgetTextUndoHistory(*this);
    setRefused(false);
}

void InspectorValueField::setRefused(bool refused)
{
    if (refused)
        add_css_class("refused");
    else
        remove_css_class("refused");
    reasonLabel_->set_visible(refused);
}

void InspectorValueField::submit()
{
    if (InspectorFreeTextValue::from(draft_.text()).kind == InspectorFreeTextValue::Kind::refused) {
        setRefused(true);
        return;
    }
    if (auto tokens = draft_.submittedTokens(raw_, prefix_)) {
        // The typing is the application's edit now: Ctrl+Z undoes that.
        forgetTextUndoHistory(*this);
        tokensSubmitted_.emit(*tokens);
    }
}

} // namespace plivar
