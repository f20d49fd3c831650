/*
 * Turns a secondary click or a menu key on a widget into a popover menu and reports the chosen
 * entry back. Both controllers lead to popup(), which fetches the items and has popover() create
 * the widget and its action group when needed, while build() fills both from the item list. An
 * activated entry closes the popover and queues the handler on an idle source, which the
 * destructor cancels.
 */
#include "Plivar/Views/RowContextMenu.hpp"

#include <giomm/menu.h>
#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/shortcutcontroller.h>

namespace plivar {

RowContextMenu::RowContextMenu(Gtk::Widget& row, Items items, Handler handler)
    : row_(row)
    , items_(std::move(items))
    , handler_(std::move(handler))
{
    auto rightClick = Gtk::GestureClick::create();
    rightClick->set_button(GDK_BUTTON_SECONDARY);
    // The gesture is held as a raw pointer, since a RefPtr stored in its own signal's slot would
    // keep it alive for good.
    rightClick->signal_pressed().connect([this, gesture = rightClick.get()](int, double x, double y) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        popup(x, y);
    });
    row_.add_controller(rightClick);

    // The keyboard's ways to the same menu, for a focus anywhere in the row.
    auto keys = Gtk::ShortcutController::create();
    keys->set_scope(Gtk::ShortcutScope::LOCAL);
    keys->set_propagation_phase(Gtk::PropagationPhase::BUBBLE);
    auto open = Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
        if (this->items().empty())
            return false;
        popup();
        return true;
    });
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"), open));
    row_.add_controller(keys);
}

RowContextMenu::~RowContextMenu()
{
    // The queued slot captures this, so it must not outlive the menu. The popover was attached
    // with set_parent() and needs the matching unparent() before it is destroyed.
    pending_.disconnect();
    if (popover_)
        popover_->unparent();
}

Gtk::PopoverMenu& RowContextMenu::popover()
{
    if (!popover_) {
        popover_ = std::make_unique<Gtk::PopoverMenu>();
        popover_->set_parent(row_);
        popover_->set_has_arrow(false);
        popover_->set_halign(Gtk::Align::START);
        actions_ = Gio::SimpleActionGroup::create();
        row_.insert_action_group("row", actions_);
        build(items());
    }
    return *popover_;
}

void RowContextMenu::build(const std::vector<ProjectNavigatorPresentation::MenuItem>& items)
{
    built_ = items;
    for (const auto& name : actions_->list_actions())
        actions_->remove_action(name);
    auto menu = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& item : built_) {
        // An empty label ends a section: Open, an empty one, then Delete give two sections of one
        // entry each.
        if (item.label.empty()) {
            menu->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(item.label, "row." + item.action);
        if (!actions_->lookup_action(item.action))
            actions_->add_action(item.action, [this, action = item.action] {
                popover_->popdown();
                // The choice may remove this very row (delete, move); it is
                // handled once the menu has finished with its own widgets.
                pending_ = Glib::signal_idle().connect([this, action] {
                    // Copies on the stack, because the handler may destroy the row and with it
                    // this menu and the slot's captures.
                    const auto handler = handler_;
                    const auto chosen = action;
                    if (handler)
                        handler(chosen);
                    return false;
                });
            });
    }
    menu->append_section(section);
    popover_->set_menu_model(menu);
}

void RowContextMenu::popup(double x, double y)
{
    const auto now = items();
    if (now.empty())
        return;
    auto& shown = popover();
    // On a first opening popover() has just built the menu, so equal items skip a second build
    // here.
    if (now != built_)
        build(now);
    shown.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    shown.popup();
}

} // namespace plivar
