/*
 * Lays out the Components tab and keeps it in step with the outline it owns. User input goes to
 * the outline, whose change signal runs sync; sync then sets visibility, messages, filter text and
 * list rows from the outline's state. A list factory creates row widgets and binds them to stored
 * rows, and the set of bound widgets lets sync redraw them and centreRow measure them. The context
 * menu remembers the row it was opened for until its action runs.
 */
#include "Plivar/Views/Sidebar/ComponentsSidebarView.hpp"

#include "Plivar/Services/Sidebar/ComponentTreeRow.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/Sidebar/ComponentTreeRowView.hpp"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>

#include <algorithm>

namespace plivar {

namespace {

// Left and right margin shared by the divider, the filter bar and the empty message; the list
// takes 5 less at its start, which makes 9.
constexpr int kSideInset = 14;

} // namespace

ComponentsSidebarView::ComponentsSidebarView(ComponentsSidebarWiring wiring, std::set<std::string> expandedDomIds)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , outline_(std::move(wiring), std::move(expandedDomIds))
    , noTreeLabel_(Gtk::make_managed<Gtk::Label>("No elements loaded"))
    , content_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0))
    , filterEntry_(Gtk::make_managed<Gtk::Entry>())
    , filterClearButton_(Gtk::make_managed<Gtk::Button>())
    , emptyResult_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10))
    , emptyHeadline_(Gtk::make_managed<Gtk::Label>())
    , emptyText_(Gtk::make_managed<Gtk::Label>())
    , scroller_(Gtk::make_managed<Gtk::ScrolledWindow>())
    , listView_(Gtk::make_managed<Gtk::ListView>())
    , store_(Gio::ListStore<RowObject<VisibleTreeRow>>::create())
{
    add_css_class("plivar-components-sidebar");
    set_hexpand(true);
    set_vexpand(true);

    noTreeLabel_->add_css_class("dim-label");
    noTreeLabel_->set_halign(Gtk::Align::CENTER);
    noTreeLabel_->set_valign(Gtk::Align::CENTER);
    noTreeLabel_->set_vexpand(true);
    append(*noTreeLabel_);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_top(11);
    divider->set_margin_bottom(13);
    divider->set_margin_start(kSideInset);
    divider->set_margin_end(kSideInset);
    content_->append(*divider);

    auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    toolbar->set_margin_start(kSideInset);
    toolbar->set_margin_end(kSideInset);
    filterEntry_->set_placeholder_text("Filter\u2026");
    filterEntry_->set_hexpand(true);
    filterEntry_->set_name(kFilterIdentifier);
    filterEntry_->signal_changed().connect([this] {
        // Sync writes to this entry as well, and that emits the same signal. The flag keeps such a
        // write from going back to the outline as if the user had typed it.
        if (!syncing_)
            outline_.setSearchText(filterEntry_->get_text());
    });
    toolbar->append(*filterEntry_);
    filterClearButton_->set_icon_name(std::string(requiredSymbolicIconName("xmark.circle.fill")));
    filterClearButton_->add_css_class("flat");
    filterClearButton_->add_css_class("dim-label");
    filterClearButton_->set_name(kFilterClearIdentifier);
    filterClearButton_->set_tooltip_text("Clear Filter");
    gtk_accessible_update_property(GTK_ACCESSIBLE(filterClearButton_->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   "Clear Filter", -1);
    // Clears the outline's text and leaves the entry alone; the next sync sees the difference and
    // empties the field.
    filterClearButton_->signal_clicked().connect([this] { outline_.setSearchText(""); });
    toolbar->append(*filterClearButton_);
    content_->append(*toolbar);

    auto* magnifier = Gtk::make_managed<Gtk::Image>();
    magnifier->set_from_icon_name(std::string(requiredSymbolicIconName("magnifyingglass")));
    magnifier->set_pixel_size(22);
    magnifier->add_css_class("dim-label");
    emptyHeadline_->add_css_class("heading");
    emptyText_->add_css_class("dim-label");
    emptyText_->set_wrap(true);
    emptyText_->set_justify(Gtk::Justification::CENTER);
    emptyText_->set_max_width_chars(30);
    emptyResult_->append(*magnifier);
    emptyResult_->append(*emptyHeadline_);
    emptyResult_->append(*emptyText_);
    emptyResult_->set_valign(Gtk::Align::CENTER);
    emptyResult_->set_vexpand(true);
    emptyResult_->set_margin_start(kSideInset);
    emptyResult_->set_margin_end(kSideInset);
    content_->append(*emptyResult_);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // Picking is done by the button inside the row and shown by its CSS classes, so the list's
        // own selection and activation are turned off, in line with the NoSelection model below.
        item->set_selectable(false);
        item->set_activatable(false);
        item->set_child(*Gtk::make_managed<ComponentTreeRowView>(*this));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* view = dynamic_cast<ComponentTreeRowView*>(item->get_child());
        auto object = std::dynamic_pointer_cast<RowObject<VisibleTreeRow>>(item->get_item());
        if (!view || !object)
            return;
        // Binding comes first so that a widget in the bound set already has its row, which
        // boundRow compares by DOM id.
        view->bind(object->row());
        rowBound(*view);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* view = dynamic_cast<ComponentTreeRowView*>(item->get_child())) {
            view->unbind();
            rowUnbound(*view);
        }
    });
    listView_->set_factory(factory);
    // One right-click gesture for all rows, ahead of anything in them.
    auto menuClick = Gtk::GestureClick::create();
    menuClick->set_button(GDK_BUTTON_SECONDARY);
    menuClick->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    menuClick->signal_pressed().connect([this](int, double x, double y) {
        // The pick returns the deepest widget under the pointer, such as a label, so the loop
        // climbs its parents until it meets a row. Reaching the list view itself means the click
        // hit no row, and no menu opens.
        for (auto* widget = listView_->pick(x, y); widget && widget != listView_; widget = widget->get_parent()) {
            if (auto* row = dynamic_cast<ComponentTreeRowView*>(widget)) {
                double rowX = 0;
                double rowY = 0;
                listView_->translate_coordinates(*row, x, y, rowX, rowY);
                openContextMenu(*row, rowX, rowY);
                return;
            }
        }
    });
    listView_->add_controller(menuClick);
    listView_->set_model(Gtk::NoSelection::create(store_));
    listView_->add_css_class("plivar-components-list");
    listView_->set_margin_start(kSideInset - 5);
    listView_->set_margin_end(kSideInset);
    scroller_->set_child(*listView_);
    // Scrolls, with the indicators hidden.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_->set_vexpand(true);
    scroller_->set_margin_top(kListTopInset);
    scroller_->set_name(kListIdentifier);
    content_->append(*scroller_);
    append(*content_);

    auto menu = Gio::Menu::create();
    menu->append("Insert Container", "components.insert-container");
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("insert-container", [this] {
        // Works on the copy saved when the menu opened, because the widget that was clicked may
        // have been bound to another row since.
        if (menuRow_)
            outline_.insertContainer(*menuRow_);
    });
    insert_action_group("components", actions);
    contextMenu_.set_menu_model(menu);
    contextMenu_.set_has_arrow(false);
    contextMenu_.set_halign(Gtk::Align::START);
    // A popover attached with set_parent is not a regular child of the box, so the destructor has
    // to unparent it.
    contextMenu_.set_parent(*this);

    connections_.emplace_back(outline_.changed.connect(sigc::mem_fun(*this, &ComponentsSidebarView::sync)));
    connections_.emplace_back(
        outline_.scrollRequested.connect(sigc::mem_fun(*this, &ComponentsSidebarView::centreRow)));
    // The first sync is called by hand, since the outline was built before its change signal was
    // connected.
    sync();
}

// The outline is the first member and so is destroyed last. Cutting the connections here keeps a
// late signal from running sync on members that are already gone.
ComponentsSidebarView::~ComponentsSidebarView()
{
    for (auto& connection : connections_)
        connection.disconnect();
    contextMenu_.unparent();
}

// Searches the bound widgets one by one and returns null for a row that has no widget at the
// moment, even if it exists in the outline.
ComponentTreeRowView* ComponentsSidebarView::boundRow(const std::string& domId) const
{
    for (auto* row : boundRows_) {
        if (row->row() && row->row()->domId() == domId)
            return row;
    }
    return nullptr;
}

void ComponentsSidebarView::rowBound(ComponentTreeRowView& row)
{
    boundRows_.insert(&row);
}

void ComponentsSidebarView::rowUnbound(ComponentTreeRowView& row)
{
    boundRows_.erase(&row);
}

void ComponentsSidebarView::openContextMenu(ComponentTreeRowView& row, double x, double y)
{
    if (!row.row() || !ComponentTreeRow::isContainer(*row.row()))
        return;
    menuRow_ = *row.row();
    double viewX = 0;
    double viewY = 0;
    // The menu's parent is this view and not the row, so the point it aims at must be in the
    // view's coordinates.
    row.translate_coordinates(*this, x, y, viewX, viewY);
    contextMenu_.set_pointing_to(Gdk::Rectangle(static_cast<int>(viewX), static_cast<int>(viewY), 1, 1));
    contextMenu_.popup();
}

void ComponentsSidebarView::sync()
{
    syncing_ = true;
    const auto content = outline_.content();
    noTreeLabel_->set_visible(content == ComponentTree::Content::noTree);
    content_->set_visible(content != ComponentTree::Content::noTree);
    emptyResult_->set_visible(content == ComponentTree::Content::emptyResult);
    scroller_->set_visible(content == ComponentTree::Content::rows);

    const auto empty = outline_.emptyResultText();
    emptyHeadline_->set_text(empty.headline);
    emptyText_->set_text(empty.text);

    // Skipped when the text already matches, as it does while the user types; rewriting it would
    // disturb the cursor.
    if (filterEntry_->get_text().raw() != outline_.searchText())
        filterEntry_->set_text(outline_.searchText());
    filterClearButton_->set_visible(!outline_.searchText().empty());

    spliceRows(*store_, shownRows_, outline_.rows());
    // Rows the splice left in place are not bound again, so their selection, badge, chevron and
    // drop marks have to be redrawn here.
    for (auto* row : boundRows_)
        row->refresh();
    syncing_ = false;
}

// Scrolls so that the middle of the row meets the middle of the visible page, as far as the range
// allows. With index 20, rows 28 high and a page of 300, the row's middle is 20 * 28 + 14 = 574
// and the target is 574 - 150 = 424. If the content is 600 high, the largest value is 300 and the
// list stops there. Nothing happens when the outline has no such row or no row is bound.
void ComponentsSidebarView::centreRow(const std::string& domId)
{
    const auto index = outline_.rowIndex(domId);
    if (!index || boundRows_.empty())
        return;
    // Rows are all one height, so the row's offset follows from its index.
    const int rowHeight = (*boundRows_.begin())->get_height();
    // A bound row that has not been laid out yet has no height to calculate with.
    if (rowHeight <= 0)
        return;
    auto adjustment = scroller_->get_vadjustment();
    const double rowMiddle = static_cast<double>(*index) * rowHeight + rowHeight / 2.0;
    // The lower bound is the floor here because std::clamp requires its upper limit not to be
    // below its lower one, which could happen with content shorter than the page.
    const double largest = std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size());
    adjustment->set_value(std::clamp(rowMiddle - adjustment->get_page_size() / 2.0, adjustment->get_lower(), largest));
}

} // namespace plivar
