/*
 * Turns an icon target into information rows plus either a change button or a notice, as the
 * model's layout decides. Clicking the button builds a picker, puts it into the section's popover
 * and starts its load; the chosen name comes back through a callback, which closes the popover and
 * asks the editing object for the swap.
 */
#include "Plivar/Views/Inspector/IconEditingSection.hpp"

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Services/Inspector/IconEditingSectionModel.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/IconPickerPopover.hpp"

#include <gtkmm/label.h>

namespace plivar {

namespace M = IconEditingSectionModel;

namespace {

Gtk::Label* codeValue(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    label->add_css_class("monospace");
    label->set_single_line_mode(true);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_xalign(1);
    return label;
}

} // namespace

IconEditingSection::IconEditingSection(IconEditTarget iconTarget, InspectorEditing& editing)
    : InspectorSection(std::string(M::sectionTitle))
    , iconTarget_(std::move(iconTarget))
    , editing_(editing)
{
    set_name("plivar.inspector.icon");
    const M::Layout layout = M::layout(iconTarget_);
    if (layout.current)
        appendRow(*inspectorRow("Current", *codeValue(*layout.current)));
    if (layout.localName)
        appendRow(*inspectorRow("Local Name", *codeValue(*layout.localName)));
    if (layout.showsChangeButton()) {
        changeButton_ = Gtk::make_managed<Gtk::Button>(std::string(M::changeButtonTitle));
        changeButton_->add_css_class("suggested-action");
        changeButton_->set_name("plivar.inspector.icon.change");
        changeButton_->set_halign(Gtk::Align::START);
        changeButton_->signal_clicked().connect(sigc::mem_fun(*this, &IconEditingSection::openPicker));
        appendRow(*changeButton_);
        // The inspector is the right-hand column: open towards the canvas.
        popover_.set_position(Gtk::PositionType::LEFT);
        // The popover is a member attached by hand to the button, not a child placed by a
        // container, so the destructor has to detach it again.
        popover_.set_parent(*changeButton_);
        popover_.signal_closed().connect([this] {
            // picker_ is null until the first opening and keeps pointing at the last picker after
            // closing.
            if (picker_)
                picker_->stop();
        });
    } else if (layout.notice) {
        appendRow(*Gtk::make_managed<EditorCapabilityNotice>(*layout.notice));
    }
}

IconEditingSection::~IconEditingSection()
{
    // There is a parent only if the constructor made a change button.
    if (popover_.get_parent())
        popover_.unparent();
}

void IconEditingSection::openPicker()
{
    // Both optionals are dereferenced below, so a target lacking either opens nothing.
    if (!iconTarget_.provider || !iconTarget_.currentIconName)
        return;
    // The loader captures the editing object's address instead of this, so a load does not depend
    // on the section, only on the editing object staying alive.
    InspectorEditing* editing = &editing_;
    IconCatalogLoader load = [editing](IconProvider provider) { return editing->loadIconCatalog(provider); };
    picker_ = Gtk::make_managed<IconPickerPopover>(*iconTarget_.provider, *iconTarget_.currentIconName,
                                                   std::move(load),
                                                   [this](const std::string& name) { iconChosen(name); });
    popover_.set_child(*picker_);
    popover_.popup();
    picker_->start();
}

void IconEditingSection::iconChosen(const std::string& name)
{
    // Close first: the swap may replace this section.
    const std::string chosen = name;
    // Taken into a local like the name, which may refer into the picker's own list: nothing after
    // the popdown reads a member.
    InspectorEditing& editing = editing_;
    popover_.popdown();
    editing.swapSelectedIcon(chosen);
}

} // namespace plivar
