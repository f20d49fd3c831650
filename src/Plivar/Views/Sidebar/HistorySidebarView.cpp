/*
 * Builds the tab's widgets once, then redraws them from the model whenever it signals a change.
 * Each signal ends in `sync`, which picks the empty text or the timeline, sets the Undo and Redo
 * buttons, brings the list store up to the model's rows and refreshes the row widgets on screen.
 * The list view's factory creates and recycles those widgets, and its bind and unbind handlers
 * keep `boundRows_` equal to the widgets now showing a row. Clicks go straight to the model and
 * touch no widget here.
 */
#include "Plivar/Views/Sidebar/HistorySidebarView.hpp"

#include "Plivar/Views/Sidebar/HistoryTimelineRowView.hpp"

#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>

namespace plivar {

namespace {

constexpr int kSideInset = 14;

// A row is its checkpoint (a folded row's newest) or Session Start.
std::string rowIdentity(const HistoryTimelineRow& row)
{
    if (const auto* entry = std::get_if<HistoryEntryTarget>(&row.detailsTarget))
        return entry->id;
    // Every target that is no checkpoint shares this one key, so Session Start matches itself from
    // one sync to the next and keeps its list item.
    return {};
}

} // namespace

HistorySidebarView::HistorySidebarView(HistorySidebarWiring wiring)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , model_(std::move(wiring))
    , emptyLabel_(Gtk::make_managed<Gtk::Label>("No edit history"))
    , content_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 13))
    , undoButton_(Gtk::make_managed<Gtk::Button>("Undo"))
    , redoButton_(Gtk::make_managed<Gtk::Button>("Redo"))
    , scroller_(Gtk::make_managed<Gtk::ScrolledWindow>())
    , listView_(Gtk::make_managed<Gtk::ListView>())
    , store_(Gio::ListStore<RowObject<HistoryTimelineRow>>::create())
{
    add_css_class("plivar-history-sidebar");
    set_hexpand(true);
    set_vexpand(true);

    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_top(11);
    divider->set_margin_bottom(5);
    divider->set_margin_start(kSideInset);
    divider->set_margin_end(kSideInset);
    append(*divider);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    column->set_margin_start(kSideInset);
    column->set_margin_end(kSideInset);
    column->set_vexpand(true);
    emptyLabel_->add_css_class("dim-label");
    emptyLabel_->set_halign(Gtk::Align::CENTER);
    emptyLabel_->set_valign(Gtk::Align::CENTER);
    emptyLabel_->set_vexpand(true);
    column->append(*emptyLabel_);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 13);
    header->set_homogeneous(true);
    undoButton_->set_name(kUndoIdentifier);
    redoButton_->set_name(kRedoIdentifier);
    undoButton_->signal_clicked().connect([this] { model_.undo(); });
    redoButton_->signal_clicked().connect([this] { model_.redo(); });
    header->append(*undoButton_);
    header->append(*redoButton_);
    content_->append(*header);

    auto factory = Gtk::SignalListItemFactory::create();
    // Runs once per recycled widget, before any row is known. The list item itself takes no
    // selection or activation, because the row's own buttons handle the clicks.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_selectable(false);
        item->set_activatable(false);
        item->set_child(*Gtk::make_managed<HistoryTimelineRowView>(*this));
    });
    // Called again each time a widget is reused for another row, so everything that depends on the
    // row belongs in `bind`, not in setup.
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* view = dynamic_cast<HistoryTimelineRowView*>(item->get_child());
        auto object = std::dynamic_pointer_cast<RowObject<HistoryTimelineRow>>(item->get_item());
        if (!view || !object)
            return;
        view->bind(object);
        boundRows_.insert(view);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        if (auto* view = dynamic_cast<HistoryTimelineRowView*>(item->get_child())) {
            view->unbind();
            boundRows_.erase(view);
        }
    });
    listView_->set_factory(factory);
    // The list view needs a selection model; this one wraps the store and never selects anything.
    listView_->set_model(Gtk::NoSelection::create(store_));
    listView_->add_css_class("plivar-history-timeline");
    scroller_->set_child(*listView_);
    // With no horizontal scrolling, rows get the sidebar's width and long titles wrap instead of
    // widening the list.
    scroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_->set_vexpand(true);
    content_->append(*scroller_);
    content_->set_vexpand(true);
    column->append(*content_);
    append(*column);

    connections_.emplace_back(model_.changed.connect(sigc::mem_fun(*this, &HistorySidebarView::sync)));
    // No signal has reached the view yet, so the first state is drawn by hand.
    sync();
}

// Disconnects before the members are destroyed, so a late change from the model cannot run `sync`
// on a view that is half gone.
HistorySidebarView::~HistorySidebarView()
{
    for (auto& connection : connections_)
        connection.disconnect();
}

HistoryTimelineRowView* HistorySidebarView::boundRow(const std::string& automationID) const
{
    for (auto* row : boundRows_) {
        if (row->row() && row->row()->automationID == automationID)
            return row;
    }
    return nullptr;
}

// Called from a row's destructor, so that `sync` never refreshes a row that no longer exists.
// Erasing a row that is not in the set does nothing.
void HistorySidebarView::rowUnbound(HistoryTimelineRowView& row)
{
    boundRows_.erase(&row);
}

void HistorySidebarView::sync()
{
    // A row's popover closing while the list changes reports back through
    // the model: that change is applied after this one, not inside it.
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    syncing_ = true;
    do {
        syncAgain_ = false;
        const bool empty = model_.isEmpty();
        emptyLabel_->set_visible(empty);
        content_->set_visible(!empty);
        undoButton_->set_sensitive(model_.canUndo());
        redoButton_->set_sensitive(model_.canRedo());
        // Going from checkpoints B, A and Session Start to C, B, A and Session Start inserts one
        // item at 0; the other three keep their items and take rows 1 to 3 as values.
        spliceRowsByIdentity(*store_, shownRows_, model_.rows(), rowIdentity);
        // Kept items changed their value without telling the list view, so their widgets are
        // redrawn here. The loop walks a copy because a refresh may open or close a popover, and
        // the set must be free to change meanwhile.
        for (auto* row : std::vector<HistoryTimelineRowView*>(boundRows_.begin(), boundRows_.end()))
            row->refresh();
    } while (syncAgain_);
    syncing_ = false;
}

} // namespace plivar
