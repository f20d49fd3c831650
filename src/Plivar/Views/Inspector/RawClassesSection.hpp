#pragma once
// The inspector section "Classes": every class token of the element as a
// pill with a remove button, in the element's order, and the "Add Class…"
// menu of ready-made utilities grouped by property (rules:
// Services/Inspector/RawClassesSectionModel).
//
// The menu opens below the button, or above it when there is more room
// there, and scrolls within the window's room.
//
// `update` rebuilds the pills from the context without writing; the menu is
// built from the latest context when it is about to open. Removing a pill drops that one token; choosing a suggestion
// appends it; each hands the complete new token list to the environment's
// `onEdit`. The menu's action and the pills' buttons stop reaching the
// section once it is destroyed.

#include "Plivar/Services/Inspector/RawClassesSectionModel.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <string>
#include <vector>

namespace plivar {

class RawClassesSection : public InspectorClassSection {
public:
    // The menu's action, in the section's action group "raw-classes".
    static constexpr const char* kAddActionName = "raw-classes.add";

    explicit RawClassesSection(InspectorSectionEnvironment environment);

    void update(const InspectorSectionContext& context) override;

    // The pills' remove buttons, in token order.
    const std::vector<Gtk::Button*>& removeButtons() const { return removeButtons_; }
    Gtk::MenuButton& addMenuButton() { return *addButton_; }
    const std::vector<ClassSuggestionGroup>& suggestionGroups() const { return groups_; }
    // The group holding the add action; activating it after the section is
    // gone does nothing.
    Glib::RefPtr<Gio::SimpleActionGroup> actionGroup() const { return actions_; }

private:
    void rebuildPills();
    void rebuildMenuIfStale();
    void rebuildMenu();
    void fitMenuInWindow();
    void add(const Glib::VariantBase& parameter);
    void remove(std::size_t index);

    std::vector<std::string> raw_;
    std::vector<ClassSuggestionGroup> groups_;
    bool hasShown_ = false;
    bool menuStale_ = true;
    Gtk::Label* emptyLabel_ = nullptr;
    Gtk::ScrolledWindow* pillScroller_ = nullptr;
    Gtk::Box* pillRow_ = nullptr;
    std::vector<Gtk::Button*> removeButtons_;
    Gtk::MenuButton* addButton_ = nullptr;
    Glib::RefPtr<Gio::SimpleActionGroup> actions_;
};

} // namespace plivar
