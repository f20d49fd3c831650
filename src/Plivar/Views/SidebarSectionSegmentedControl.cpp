/*
 * Builds a row of grouped toggle buttons and ties it to a section through two callbacks. A press
 * goes through `selectionChanged` to the setter, while `update` reads the getter and presses the
 * matching button. A segment's position in the table is also its index in `segments_` and the
 * number passed between the methods.
 */
#include "Plivar/Views/SidebarSectionSegmentedControl.hpp"

#include "Plivar/Services/SidebarSectionSegments.hpp"

namespace plivar {

namespace {

namespace Segments = SidebarSectionSegments;

void nameAndLabel(Gtk::Widget& widget)
{
    widget.set_name(std::string(Segments::accessibilityID));
    // The C call takes property and value pairs ended by -1. The temporary string lives until the
    // call returns.
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(Segments::accessibilityLabel).c_str(), -1);
}

} // namespace

SidebarSectionSegmentedControl::SidebarSectionSegmentedControl(Binding binding)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0)
    , selection_(std::move(binding))
{
    nameAndLabel(*this);
    set_hexpand(true);

    control_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    control_->add_css_class("linked");
    control_->add_css_class("plivar-sidebar-sections");
    control_->set_homogeneous(true);
    control_->set_hexpand(true);
    nameAndLabel(*control_);

    Gtk::ToggleButton* first = nullptr;
    for (std::size_t index = 0; index < Segments::segments.size(); ++index) {
        const auto& segment = Segments::segments[index];
        auto* button = Gtk::make_managed<Gtk::ToggleButton>();
        button->set_icon_name(std::string(segment.iconName));
        button->set_tooltip_text(std::string(segment.description));
        gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                       std::string(segment.description).c_str(), -1);
        button->set_hexpand(true);
        // Joining the first button's group makes the buttons exclusive: activating one releases
        // the others.
        if (first)
            button->set_group(*first);
        else
            first = button;
        // "clicked" comes only from the user (or an activation), never from
        // `set_active`, so selecting programmatically writes nothing back.
        button->signal_clicked().connect([this, index] { selectionChanged(static_cast<int>(index)); });
        control_->append(*button);
        segments_[index] = button;
    }
    append(*control_);
    update();
}

void SidebarSectionSegmentedControl::update()
{
    // Without a getter the first segment is selected.
    const int index = selection_.get ? Segments::segmentIndex(selection_.get()) : 0;
    segments_[static_cast<std::size_t>(index)]->set_active(true);
}

void SidebarSectionSegmentedControl::selectionChanged(int index)
{
    // An index with no section, such as the -1 of `selectedSegment`, stops here and writes
    // nothing.
    const auto section = Segments::section(index);
    if (!section)
        return;
    if (selection_.set)
        selection_.set(*section);
}

// Reads the buttons rather than the binding, so it tells what is shown; -1 means none is active.
int SidebarSectionSegmentedControl::selectedSegment() const
{
    for (std::size_t index = 0; index < segments_.size(); ++index) {
        if (segments_[index]->get_active())
            return static_cast<int>(index);
    }
    return -1;
}

} // namespace plivar
