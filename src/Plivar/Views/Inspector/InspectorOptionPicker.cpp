/*
 * Keeps the drop-down's string list parallel to `choices_`: a choice has the same position in
 * both, and an off-list value sits just after the last one. `showValue` changes the selection with
 * `seeding_` set, so `selectionChanged` ignores it. Other changes reach the signal only when they
 * land on a choice that differs from `lastValue_`.
 */
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"

#include <algorithm>

namespace plivar {

namespace {

std::vector<Glib::ustring> labelsOf(const std::vector<InspectorOptionChoice>& choices)
{
    std::vector<Glib::ustring> labels;
    labels.reserve(choices.size());
    for (const InspectorOptionChoice& choice : choices)
        labels.emplace_back(choice.label);
    return labels;
}

} // namespace

// `choices_` is declared before `model_`, so the labels are read from the member already filled,
// not from the moved-from parameter.
InspectorOptionPicker::InspectorOptionPicker(std::vector<InspectorOptionChoice> choices)
    : choices_(std::move(choices)), model_(Gtk::StringList::create(labelsOf(choices_)))
{
    seeding_ = true;
    set_model(model_);
    // A drop-down given a model selects its first entry; this clears that until a value is shown.
    set_selected(GTK_INVALID_LIST_POSITION);
    seeding_ = false;
    property_selected().signal_changed().connect(sigc::mem_fun(*this, &InspectorOptionPicker::selectionChanged));
}

void InspectorOptionPicker::showValue(const std::optional<std::string>& value)
{
    const std::string wanted = value.value_or("");
    const auto found = std::find_if(choices_.begin(), choices_.end(),
        [&](const InspectorOptionChoice& choice) { return choice.value == wanted; });
    const bool offList = found == choices_.end() && !wanted.empty();
    seeding_ = true;
    // The entry must exist before it can be selected. With three choices, an unlisted value is
    // appended at position 3 and selected there; showing a listed one next removes it.
    setOffListEntry(offList ? std::optional(wanted) : std::nullopt);
    set_selected(found != choices_.end() ? static_cast<guint>(found - choices_.begin())
            : offList                    ? static_cast<guint>(choices_.size())
                                         : GTK_INVALID_LIST_POSITION);
    seeding_ = false;
    lastValue_ = wanted;
}

void InspectorOptionPicker::setOffListEntry(const std::optional<std::string>& value)
{
    if (offList_ == value)
        return;
    // Removing the old entry before appending the new one keeps at most one, always at
    // `choices_.size()`.
    if (offList_)
        model_->remove(static_cast<guint>(choices_.size()));
    offList_ = value;
    if (offList_)
        model_->append(*offList_);
}

std::string InspectorOptionPicker::shownValue() const
{
    const guint position = get_selected();
    // Without a choice at this position, the answer is the value last shown or reported.
    if (position == GTK_INVALID_LIST_POSITION || position >= choices_.size())
        return lastValue_;
    return choices_[position].value;
}

void InspectorOptionPicker::choose(const std::string& value)
{
    const auto found = std::find_if(choices_.begin(), choices_.end(),
        [&](const InspectorOptionChoice& choice) { return choice.value == value; });
    // `seeding_` stays false here, so the change is reported like a pick; an unknown value is
    // ignored.
    if (found != choices_.end())
        set_selected(static_cast<guint>(found - choices_.begin()));
}

void InspectorOptionPicker::selectionChanged()
{
    if (seeding_)
        return;
    const guint position = get_selected();
    if (position == GTK_INVALID_LIST_POSITION || position >= choices_.size())
        return;
    const std::string& value = choices_[position].value;
    if (value == lastValue_)
        return;
    // Stored before emitting, so a handler that calls `showValue` does not have its value
    // overwritten afterwards.
    lastValue_ = value;
    valueChosen_.emit(value);
}

} // namespace plivar
