#pragma once
// One recycled row of the component outline: a borderless button over the
// whole row that picks the element, showing, indented by depth, a slot for
// the disclosure chevron, the element's name and its instance badge. The
// chevron of a container is a button of its own laid over that slot, not
// inside the row's button, so a press on it opens or closes the row and
// never picks it. The row is a drag source carrying its DOM id as text and a
// drop target for text. What it shows comes from the outline on every
// `refresh`.

#include "Plivar/Services/Sidebar/VisibleTreeRow.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <optional>

namespace plivar {

class ComponentsSidebarView;

class ComponentTreeRowView : public Gtk::Overlay {
public:
    explicit ComponentTreeRowView(ComponentsSidebarView& owner);
    ~ComponentTreeRowView() override;

    // Shows `row` (a recycled widget takes a new row on every bind).
    void bind(const VisibleTreeRow& row);
    void unbind();
    // Redraws what depends on the outline's state: the chevron, the badge,
    // the highlight and the drop line.
    void refresh();

    const std::optional<VisibleTreeRow>& row() const { return row_; }
    Gtk::Button& rowButton() { return *button_; }
    Gtk::Button& disclosure() { return *disclosure_; }
    Gtk::Label& nameLabel() { return *name_; }
    Gtk::Label& badgeLabel() { return *badge_; }
    Gtk::Box& labelArea() { return *labelArea_; }

private:
    Glib::RefPtr<Gdk::ContentProvider> prepareDrag(double x, double y);
    void dragBegan(const Glib::RefPtr<Gdk::Drag>& drag);
    Gdk::DragAction dropMoved(double x, double y);
    bool dropped(const Glib::ValueBase& value, double x, double y);
    const void* currentDrag() const;

    ComponentsSidebarView& owner_;
    std::weak_ptr<char> ownerAlive_;
    std::optional<VisibleTreeRow> row_;
    Gtk::Button* button_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::Button* disclosure_ = nullptr;
    Gtk::Box* disclosureSlot_ = nullptr;
    Gtk::Box* labelArea_ = nullptr;
    Gtk::Label* name_ = nullptr;
    Gtk::Label* badge_ = nullptr;
    Glib::RefPtr<Gtk::DragSource> dragSource_;
    Glib::RefPtr<Gtk::DropTarget> dropTarget_;
};

} // namespace plivar
