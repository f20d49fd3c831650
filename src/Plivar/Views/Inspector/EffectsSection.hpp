#pragma once
// The inspector section "Effects": menus for Shadow, Blur and Backdrop Blur,
// each "Not Set" and a fixed list of sizes, showing the element's parsed
// value and writing one utility per pick (rules:
// Services/Inspector/EffectsSectionModel). Seeding never writes; a pick that
// leaves the class list as it was is dropped. A parsed value off the list
// (an arbitrary "[3px]") is listed after "Not Set" so the menu shows it.

#include "Plivar/Services/Inspector/EffectsSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <array>

namespace plivar {

class InspectorOptionPicker;

class EffectsSection : public InspectorClassSection {
public:
    explicit EffectsSection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    InspectorOptionPicker& picker(EffectsSectionModel::Row row);

private:
    void showRow(std::size_t index, const std::optional<std::string>& value);
    void picked(EffectsSectionModel::Row row, const std::string& value);

    std::array<Gtk::Box*, EffectsSectionModel::rows.size()> rows_ {};
    std::array<InspectorOptionPicker*, EffectsSectionModel::rows.size()> pickers_ {};
    EffectsClasses effects_;
    std::vector<std::string> raw_;
};

} // namespace plivar
