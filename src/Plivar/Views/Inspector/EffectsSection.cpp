/*
 * Keeps one menu per entry of the model's row table, with the rows, the pickers and the table
 * sharing one index. An update stores the parsed effects and the raw tokens, then shows each row's
 * value. A pick travels the other way: it is turned into a new token list from those stored copies
 * and handed to the environment's onEdit, so it builds on the state of the latest update.
 */
#include "Plivar/Views/Inspector/EffectsSection.hpp"

#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"

#include <algorithm>

namespace plivar {

namespace E = EffectsSectionModel;

EffectsSection::EffectsSection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(E::sectionTitle), std::move(environment))
{
    for (std::size_t index = 0; index < E::rows.size(); ++index) {
        // inspectorRow takes a control to build the row around, so an empty box stands in and is
        // removed at once. showRow then appends the real picker to the same row.
        auto* placeholder = Gtk::make_managed<Gtk::Box>();
        rows_[index] = inspectorRow(std::string(E::rows[index].label), *placeholder);
        rows_[index]->remove(*placeholder);
        appendRow(*rows_[index]);
        showRow(index, std::nullopt);
    }
}

void EffectsSection::update(const InspectorSectionContext& context)
{
    effects_ = context.classes.effects;
    raw_ = context.raw();
    for (std::size_t index = 0; index < E::rows.size(); ++index)
        showRow(index, E::currentValue(effects_, E::rows[index].row));
}

// Shows `value` in the row's menu, building the menu anew when its entries
// change: a value off the list (an arbitrary "[3px]") is listed after "Not
// Set" so the menu shows it.
void EffectsSection::showRow(std::size_t index, const std::optional<std::string>& value)
{
    const E::RowSpec& spec = E::rows[index];
    std::vector<InspectorOptionChoice> choices { notSetInspectorChoice() };
    const auto& options = E::options(spec.row);
    if (value && std::none_of(options.begin(), options.end(),
                              [&](const InspectorOptionChoice& choice) { return choice.value == *value; }))
        choices.push_back(InspectorOptionChoice { *value, *value });
    choices.insert(choices.end(), options.begin(), options.end());

    InspectorOptionPicker* picker = pickers_[index];
    // The whole list of choices is compared: moving between two fixed sizes keeps the widget,
    // while going from "[3px]" to "[5px]" builds a new one.
    if (!picker || picker->choices() != choices) {
        if (picker)
            rows_[index]->remove(*picker);
        picker = Gtk::make_managed<InspectorOptionPicker>(std::move(choices));
        picker->set_name(std::string(spec.identifier));
        picker->set_hexpand(true);
        picker->set_halign(Gtk::Align::END);
        picker->set_valign(Gtk::Align::CENTER);
        picker->signalValueChosen().connect(
            [this, row = spec.row](const std::string& chosen) { picked(row, chosen); });
        rows_[index]->append(*picker);
        pickers_[index] = picker;
    }
    // Needed for a kept picker too, which may still show an earlier value.
    picker->showValue(value);
}

InspectorOptionPicker& EffectsSection::picker(E::Row row)
{
    for (std::size_t index = 0; index < E::rows.size(); ++index) {
        if (E::rows[index].row == row)
            return *pickers_[index];
    }
    // Reached only for a row missing from the table. The constructor has run showRow for every
    // index, so no entry is null by then.
    return *pickers_.front();
}

void EffectsSection::picked(E::Row row, const std::string& value)
{
    const auto current = E::currentValue(effects_, row);
    auto tokens = E::pick(raw_, row, current, value);
    if (!tokens) {
        // Nothing to write: show the element's value again.
        picker(row).showValue(current);
        return;
    }
    environment().onEdit(*tokens);
}

} // namespace plivar
