#include "Plivar/Views/Inspector/InspectorValueField.hpp"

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
    signal_changed().connect([this] {
        if (seeding_)
            return;
        draft_.edit(get_text());
        remove_css_class("refused");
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
    remove_css_class("refused");
}

void InspectorValueField::submit()
{
    if (InspectorFreeTextValue::from(draft_.text()).kind == InspectorFreeTextValue::Kind::refused) {
        add_css_class("refused");
        return;
    }
    if (auto tokens = draft_.submittedTokens(raw_, prefix_))
        tokensSubmitted_.emit(*tokens);
}

} // namespace plivar
