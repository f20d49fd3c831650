/*
 * Builds one outline row from nested GTK widgets and turns its clicks and drag events into calls
 * on the owner's outline. Binding stores a copy of the row and sets its name and indent, then
 * refresh draws what depends on outline state; the owner calls refresh again when that state
 * changes. Handlers that need the row's data do nothing while no row is bound. During a drag, the
 * address of the GDK drag object is what the begin, hover and drop calls pass to the outline as
 * its identity.
 */
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/CssClasses.hpp"
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"

#include <gtkmm/widgetpaintable.h>

namespace plivar {

// Keeps a weak lifetime token beside the owner reference, because a reference alone cannot tell
// the destructor whether the owner's members still exist.
ComponentTreeRowView::ComponentTreeRowView(ComponentsSidebarView& owner)
    : owner_(owner)
    , ownerAlive_(owner.lifetime())
    , button_(Gtk::make_managed<Gtk::Button>())
    , content_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6))
    , disclosure_(Gtk::make_managed<Gtk::Button>())
    , disclosureSlot_(Gtk::make_managed<Gtk::Box>())
    , labelArea_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6))
    , name_(Gtk::make_managed<Gtk::Label>())
    , badge_(Gtk::make_managed<Gtk::Label>())
{
    add_css_class("plivar-tree-row");
    set_hexpand(true);

    // The slot is present in rows without a chevron too and has the chevron's 18 by 18 size, so
    // names at the same depth line up.
    disclosureSlot_->set_size_request(18, 18);
    disclosureSlot_->set_valign(Gtk::Align::CENTER);
    name_->set_xalign(0);
    name_->set_single_line_mode(true);
    name_->set_ellipsize(Pango::EllipsizeMode::END);
    name_->add_css_class("plivar-tree-name");
    badge_->add_css_class("plivar-tree-badge");
    badge_->set_valign(Gtk::Align::CENTER);
    labelArea_->add_css_class("plivar-tree-label");
    labelArea_->set_hexpand(true);
    labelArea_->append(*name_);
    labelArea_->append(*badge_);
    content_->append(*disclosureSlot_);
    content_->append(*labelArea_);
    button_->set_child(*content_);
    button_->add_css_class("flat");
    button_->add_css_class("plivar-tree-row-button");
    button_->set_hexpand(true);
    button_->signal_clicked().connect([this] {
        if (row_)
            owner_.outline().selectNode(row_->domId());
    });
    set_child(*button_);

    disclosure_->set_icon_name(std::string(requiredSymbolicIconName("chevron.right")));
    disclosure_->add_css_class("flat");
    disclosure_->add_css_class("plivar-tree-disclosure");
    disclosure_->set_size_request(18, 18);
    disclosure_->set_halign(Gtk::Align::START);
    disclosure_->set_valign(Gtk::Align::CENTER);
    disclosure_->set_focus_on_click(false);
    disclosure_->signal_clicked().connect([this] {
        if (row_)
            owner_.outline().toggleExpanded(row_->domId());
    });
    add_overlay(*disclosure_);

    dragSource_ = Gtk::DragSource::create();
    auto& source = dragSource_;
    source->set_actions(Gdk::DragAction::MOVE);
    // Passing false runs the handler before the default one. Signals that return a value need
    // this, or the handler's result would not be the one used.
    source->signal_prepare().connect(sigc::mem_fun(*this, &ComponentTreeRowView::prepareDrag), false);
    source->signal_drag_begin().connect(sigc::mem_fun(*this, &ComponentTreeRowView::dragBegan));
    // However the drag ends, the outline forgets it: a later drag of text
    // from elsewhere must not move this element.
    source->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag>&, bool) { owner_.outline().endDrag(); });
    source->signal_drag_cancel().connect(
        [this](const Glib::RefPtr<Gdk::Drag>&, Gdk::DragCancelReason) {
            owner_.outline().endDrag();
            // False reports the cancellation as not handled here, so GTK still does its own ending
            // of the failed drag.
            return false;
        },
        false);
    add_controller(source);

    dropTarget_ = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE);
    dropTarget_->signal_enter().connect(sigc::mem_fun(*this, &ComponentTreeRowView::dropMoved), false);
    dropTarget_->signal_motion().connect(sigc::mem_fun(*this, &ComponentTreeRowView::dropMoved), false);
    dropTarget_->signal_leave().connect([this] {
        if (row_)
            owner_.outline().dropExited(row_->domId());
    });
    dropTarget_->signal_drop().connect(sigc::mem_fun(*this, &ComponentTreeRowView::dropped), false);
    add_controller(dropTarget_);

}

// The owner's token is its last declared member and so expires before its set of bound rows is
// destroyed. A row destroyed after that must not touch the set.
ComponentTreeRowView::~ComponentTreeRowView()
{
    // The list may drop a widget without unbinding it first.
    if (!ownerAlive_.expired())
        owner_.rowUnbound(*this);
}

// Stores the row before calling refresh, which returns early without one. The chevron lies outside
// the row's button, so it needs the same indent as the content; at depth 0 both margins are 0.
void ComponentTreeRowView::bind(const VisibleTreeRow& row)
{
    row_ = row;
    button_->set_name(ComponentTreeRow::rowIdentifier(row.domId()));
    disclosure_->set_name(ComponentTreeRow::disclosureIdentifier(row.domId()));
    const std::string name = ComponentTreeRow::name(row.node);
    name_->set_text(name);
    // The trailing -1 ends the variable argument list of properties.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    // The chevron sits over the slot at the start of the indented content.
    const int indent = static_cast<int>(row.depth) * ComponentTreeRow::indentPerLevel;
    content_->set_margin_start(indent);
    disclosure_->set_margin_start(indent);
    refresh();
}

void ComponentTreeRowView::unbind()
{
    row_.reset();
}

// Reads the outline afresh and sets or clears each state class, so nothing is left over from the
// row a recycled widget showed before. It runs at the end of bind and for all bound rows on an
// outline sync.
void ComponentTreeRowView::refresh()
{
    if (!row_)
        return;
    const auto& outline = owner_.outline();
    const std::string& domId = row_->domId();

    const bool container = ComponentTreeRow::isContainer(*row_);
    disclosure_->set_visible(container);
    setCssClass(*disclosure_, "expanded", outline.isExpanded(domId));

    const auto badge = ComponentTreeRow::badgeText(row_->node, outline.treeState());
    badge_->set_visible(badge.has_value());
    badge_->set_text(badge.value_or(""));

    // Indicators show only while a drag of this outline is under way.
    const bool dragging = outline.dragSession().draggedRef().has_value();
    const auto hovered = outline.dropPosition(domId);
    // A hovered row has one position, so at most one of these three is true, and all are false
    // when no drag of this outline is running. Position "on" goes into the label's highlight,
    // while "above" and "below" mark the whole row.
    const bool above = dragging && hovered && *hovered == TreeDropPosition::above;
    const bool on = dragging && hovered && *hovered == TreeDropPosition::on;
    const bool below = dragging && hovered && *hovered == TreeDropPosition::below;
    const auto highlight = ComponentTreeRow::highlight(outline.selectedDomId() == domId, on, dragging);
    setCssClass(*labelArea_, "selected", highlight == ComponentTreeRow::Highlight::selected);
    setCssClass(*labelArea_, "drop-target", highlight == ComponentTreeRow::Highlight::dropTarget);
    setCssClass(*this, "drop-above", above);
    setCssClass(*this, "drop-below", below);
}

// Returning an empty provider keeps the drag from starting. Otherwise the row's DOM id travels as
// a string, the type the drop targets accept.
Glib::RefPtr<Gdk::ContentProvider> ComponentTreeRowView::prepareDrag(double x, double y)
{
    if (!row_)
        return {};
    // The row itself follows the pointer, held where it was pressed.
    dragSource_->set_icon(Gtk::WidgetPaintable::create(*this), static_cast<int>(x), static_cast<int>(y));
    Glib::Value<Glib::ustring> text;
    text.init(text.value_type());
    text.set(row_->domId());
    return Gdk::ContentProvider::create(text);
}

void ComponentTreeRowView::dragBegan(const Glib::RefPtr<Gdk::Drag>& drag)
{
    if (row_)
        owner_.outline().beginDrag(*row_, drag->gobj());
}

// Gives the drag behind the current drop as an opaque pointer for comparing identity. It is null
// when no drop is over this row, and also when the drag comes from another application, since GDK
// has a drag object only for drags within the same one.
const void* ComponentTreeRowView::currentDrag() const
{
    auto drop = const_cast<Gtk::DropTarget&>(*dropTarget_).get_current_drop();
    if (!drop)
        return nullptr;
    auto drag = drop->get_drag();
    return drag ? static_cast<const void*>(drag->gobj()) : nullptr;
}

// Serves both enter and motion, so the position is already known on the first event. The outline
// gets the pointer's y together with the row's height to work out where in the row it is.
Gdk::DragAction ComponentTreeRowView::dropMoved(double, double y)
{
    if (row_)
        owner_.outline().dropHovered(*row_, y, get_height(), currentDrag());
    // A move is proposed everywhere; a refused position refuses the drop.
    return Gdk::DragAction::MOVE;
}

bool ComponentTreeRowView::dropped(const Glib::ValueBase& value, double, double)
{
    if (!row_)
        return false;
    const GValue* raw = value.gobj();
    // A string value may still hold a null pointer; that and a value of another type both reach
    // the outline as empty text.
    const char* text = G_VALUE_HOLDS_STRING(raw) ? g_value_get_string(raw) : nullptr;
    // Copied: the drop may rebuild the outline, and with it this row.
    const VisibleTreeRow row = *row_;
    return owner_.outline().performDrop(row, currentDrag(), text ? text : "");
}

} // namespace plivar
