/*
 * Shows the route map of the open project as a sidebar, with a filter, scenarios, saved views,
 * short route sections and the full route tree. All pages are built once; afterwards store signals
 * and the pointer leaving the list schedule a single idle redraw, which reads the store again and
 * changes only what differs. The upper sections are rebuilt from comparison keys, while the routes
 * go through list models whose rows come from a pool. The tree and the flat search results are
 * separate models for one list view, so a search leaves the tree's open branches alone. User
 * actions go to the navigation store or to the host's callbacks, never straight to the widgets
 * that show their effect.
 */
#include "Plivar/Views/ProjectNavigatorView.hpp"

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Views/ListRowWidgets.hpp"
#include "Plivar/Views/ProjectNavigatorRow.hpp"
#include "Plivar/Views/SavedProjectViewRow.hpp"
#include "Plivar/Views/ScenarioLabView.hpp"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinner.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistrow.h>

#include <algorithm>

namespace plivar {

// One route of the list's models: an item of the store's map, kept alive
// with its map. Its children's model is made once, when the tree first asks.
class ProjectNavigatorRouteObject : public Glib::Object {
public:
    // The smart pointer takes over the reference the new object starts with, so no further one is
    // added.
    static Glib::RefPtr<ProjectNavigatorRouteObject> create(std::shared_ptr<const ProjectNavigatorItem> item)
    {
        return Glib::make_refptr_for_instance(new ProjectNavigatorRouteObject(std::move(item)));
    }

    const std::shared_ptr<const ProjectNavigatorItem> item;

    Glib::RefPtr<Gio::ListModel> children()
    {
        // A null model tells the tree that this row is a leaf, and it gets no expander arrow. An
        // empty model would still make it look expandable.
        if (item->children.empty())
            return {};
        if (!children_) {
            children_ = Gio::ListStore<ProjectNavigatorRouteObject>::create();
            std::vector<Glib::RefPtr<ProjectNavigatorRouteObject>> objects;
            // Each child pointer shares ownership with its parent's pointer but points at the
            // child inside it. A listed child thus keeps the whole structure it lives in alive,
            // with no copy of the item.
            for (const auto& child : item->children)
                objects.push_back(create(std::shared_ptr<const ProjectNavigatorItem>(item, &child)));
            children_->splice(0, 0, objects);
        }
        return children_;
    }

private:
    explicit ProjectNavigatorRouteObject(std::shared_ptr<const ProjectNavigatorItem> item)
        : item(std::move(item))
    {
    }

    // Null until children() first runs for an item that has some. Keeping it means the same child
    // objects come back whenever the branch is asked for again.
    Glib::RefPtr<Gio::ListStore<ProjectNavigatorRouteObject>> children_;
};

namespace {

using ListRowWidgets::label;
using ListRowWidgets::symbolImage;
using Content = ProjectNavigatorPresentation::Content;
using Section = ProjectNavigatorPresentation::Section;

// The identifier becomes the widget's name. The returned box is managed, so it belongs to the
// stack or container it is added to.
Gtk::Box& placeholder(int spacing, const std::string& identifier, bool padded)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_valign(Gtk::Align::CENTER);
    box->set_halign(Gtk::Align::CENTER);
    box->set_vexpand(true);
    box->set_name(identifier);
    if (padded)
        box->add_css_class("plivar-navigator-placeholder");
    return *box;
}

// Two settings centre the text: justification lines up wrapped lines with each other, and xalign
// places the block within the label. The width limit makes long messages wrap instead of widening
// the page.
Gtk::Label& centredText(const std::string& text, std::initializer_list<const char*> classes)
{
    auto& shown = label(text, classes);
    shown.set_wrap(true);
    shown.set_justify(Gtk::Justification::CENTER);
    shown.set_xalign(0.5);
    shown.set_max_width_chars(40);
    return shown;
}

// The placeholder for a loaded map with nothing in it, or nothing matching.
Gtk::Box& nothingShown(Content content)
{
    // Anything other than noMatches gets the wording and symbol for an empty map.
    const bool noMatches = content == Content::noMatches;
    auto& box = placeholder(10, ProjectNavigatorPresentation::placeholderIdentifier(content), true);
    auto& symbol = symbolImage(noMatches ? "magnifyingglass" : "map", 28);
    symbol.add_css_class("dim-label");
    box.append(symbol);
    box.append(centredText(noMatches ? "No matching routes" : "No routes found", {"heading"}));
    box.append(centredText(noMatches ? "Try a different route name, path, file, or route kind."
                                     : "Plivar could not detect any supported Next.js routes in this folder yet. "
                                       "Make sure the app uses an app or pages router, and if this is a monorepo "
                                       "open the workspace that contains the app.",
                           {"dim-label"}));
    return box;
}

} // namespace

// Builds every page up front and leaves the choice among them to redraw(). The stores are used by
// reference and must outlive the view.
ProjectNavigatorView::ProjectNavigatorView(ProjectSidebarWiring wiring)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , navigation_(wiring.navigationStore)
    , scenarioLab_(wiring.scenarioLabStore)
    , wiring_(std::move(wiring))
{
    add_css_class("plivar-project-navigator");
    stack_.set_vexpand(true);
    stack_.set_transition_type(Gtk::StackTransitionType::NONE);
    append(stack_);

    auto& idle = placeholder(6, ProjectNavigatorPresentation::placeholderIdentifier(Content::idle), false);
    idle.append(centredText("No routes loaded", {"dim-label"}));
    idle.append(centredText("Open a local Next.js app folder to load the route map.", {"caption", "dim-label"}));
    stack_.add(idle, "idle");

    auto& loading = placeholder(12, ProjectNavigatorPresentation::placeholderIdentifier(Content::loading), false);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_spinning(true);
    loading.append(*spinner);
    loading.append(centredText("Loading routes\u2026", {"dim-label"}));
    stack_.add(loading, "loading");

    auto& failed = placeholder(12, ProjectNavigatorPresentation::placeholderIdentifier(Content::failed), true);
    auto& warning = symbolImage("exclamationmark.triangle.fill", 20);
    warning.add_css_class("warning");
    failed.append(warning);
    // This label is a member, unlike the other placeholder texts, because redraw() fills in the
    // store's message each time loading fails.
    failedMessage_.set_wrap(true);
    failedMessage_.set_justify(Gtk::Justification::CENTER);
    failedMessage_.set_selectable(true);
    failedMessage_.set_max_width_chars(40);
    failedMessage_.add_css_class("dim-label");
    failed.append(failedMessage_);
    stack_.add(failed, "failed");

    stack_.add(nothingShown(Content::empty), "empty");

    // The navigator: divider, toolbar, then the list or the no-matches note.
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->add_css_class("plivar-navigator-divider");
    navigator_.append(*divider);
    auto* toolbar = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 13);
    toolbar->add_css_class("plivar-navigator-toolbar");
    filter_.set_placeholder_text("Filter\u2026");
    filter_.set_hexpand(true);
    filter_.set_name("plivar.project.filter");
    // Only the store is written here. When redraw() sets the field from the store, this handler
    // runs as well and hands back the field's text.
    filter_.signal_changed().connect([this] { navigation_.setProjectNavigatorSearchText(filter_.get_text()); });
    toolbar->append(filter_);
    clear_.set_child(symbolImage("xmark.circle.fill", 16));
    clear_.add_css_class("flat");
    clear_.add_css_class("dim-label");
    clear_.set_tooltip_text("Clear filter");
    clear_.set_name("plivar.project.filter.clear");
    // The field is not touched: redraw() finds that its text differs from the store's and empties
    // it.
    clear_.signal_clicked().connect([this] { navigation_.setProjectNavigatorSearchText(""); });
    toolbar->append(clear_);
    saveView_.set_child(symbolImage("bookmark", 16));
    saveView_.set_tooltip_text("Bookmark this view");
    saveView_.set_name("plivar.project.save-view");
    saveView_.signal_clicked().connect([this] {
        // The host may leave a callback unset, and calling an empty std::function throws, so each
        // one is tested before use here and below.
        if (wiring_.onSaveCurrentView)
            wiring_.onSaveCurrentView();
    });
    toolbar->append(saveView_);
    navigator_.append(*toolbar);

    listStack_.set_vexpand(true);
    listStack_.set_transition_type(Gtk::StackTransitionType::NONE);
    listStack_.add(nothingShown(Content::noMatches), "no-matches");
    // Without horizontal scrolling the content has to fit the sidebar's width, which is why the
    // rows shorten their texts.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_vexpand(true);
    list_.set_name("plivar.project.list");
    list_.add_css_class("plivar-navigator-list");
    // Made once and kept outside the rebuilt sections, so a redraw passes it a new route path
    // without replacing it.
    lab_ = Gtk::make_managed<ScenarioLabView>(
        scenarioLab_, ScenarioLabView::Callbacks {
                          .onApplyScenario =
                              [this](const ScenarioDefinition& scenario) {
                                  if (wiring_.onApplyScenario)
                                      wiring_.onApplyScenario(scenario);
                              },
                          .onApplyPreset =
                              [this](const SavedScenarioPreset& preset) {
                                  if (wiring_.onOpenSavedScenarioPreset)
                                      wiring_.onOpenSavedScenarioPreset(preset);
                              },
                      });
    // The order of these appends is the order on screen: scenarios, the rebuilt sections, the
    // routes header, then the tree.
    list_.append(*lab_);
    sections_.set_selection_mode(Gtk::SelectionMode::NONE);
    sections_.add_css_class("plivar-navigator-sections");
    list_.append(sections_);
    routesHeader_.set_xalign(0);
    routesHeader_.add_css_class("heading");
    routesHeader_.add_css_class("plivar-navigator-header");
    list_.append(routesHeader_);

    auto factory = Gtk::SignalListItemFactory::create();
    // Setup runs once per list item and makes only the expander; the route row arrives with bind.
    // Activation and selection are off because the buttons within the row handle the clicks.
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        // Rows without an arrow are indented as if they had one, so siblings line up whether or
        // not they have children.
        expander->set_indent_for_icon(true);
        listItem->set_child(*expander);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(listItem->get_child());
        if (!expander)
            return;
        // The tree's rows, or the search results themselves.
        Glib::RefPtr<ProjectNavigatorRouteObject> object;
        // The two models deliver different objects: the tree wraps each route in a
        // Gtk::TreeListRow, the flat results give the route object directly. Only the first has a
        // depth and an expansion state for the expander.
        if (auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(listItem->get_item())) {
            expander->set_list_row(row);
            object = std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(row->get_item());
        } else {
            object = std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(listItem->get_item());
        }
        if (!object)
            return;
        // The item is set before the row enters boundTreeRows_, because routeRow() calls item() on
        // each row in that set, and item() needs one.
        auto& shown = takeListRow();
        shown.setItem(object->item);
        boundTreeRows_.insert(&shown);
        expander->set_child(shown);
    });
    // Undoes bind, so the expander is ready for any other route and the row can serve another list
    // item.
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(listItem->get_child());
        if (!expander)
            return;
        if (auto* shown = dynamic_cast<ProjectNavigatorRow*>(expander->get_child())) {
            expander->unset_child();
            // A parked row lets go of its item and stops following the store.
            shown->setItem(nullptr);
            // The row has no item any more, so it must leave the set that routeRow() searches
            // before it is offered for reuse.
            boundTreeRows_.erase(shown);
            freeRows_.push_back(shown);
        }
        expander->unset_list_row();
    });
    treeRoots_ = RouteModel::create();
    // The first flag keeps the Gtk::TreeListRow wrappers, which bind and the expansion code need.
    // The second leaves new rows collapsed; restoreExpansion() opens those that were open before.
    treeModel_ = Gtk::TreeListModel::create(
        treeRoots_,
        [](const Glib::RefPtr<Glib::ObjectBase>& object) -> Glib::RefPtr<Gio::ListModel> {
            auto route = std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(object);
            return route ? route->children() : Glib::RefPtr<Gio::ListModel> {};
        },
        false, false);
    treeSelection_ = Gtk::NoSelection::create(treeModel_);
    // The results are a flat list: no tree rows, so an item that stays
    // listed is the same list item through a change and keeps its row.
    flatResults_ = RouteModel::create();
    flatSelection_ = Gtk::NoSelection::create(flatResults_);
    tree_.set_model(treeSelection_);
    tree_.set_factory(factory);
    tree_.add_css_class("plivar-navigator-tree");
    list_.append(tree_);
    scroller_.set_child(list_);
    listStack_.add(scroller_, "list");
    navigator_.append(listStack_);
    stack_.add(navigator_, "navigator");

    // A route opened from Recent Routes moves to its top: while the pointer
    // is over the list the section keeps the order it shows, so the next
    // click lands on the route under the pointer, and takes the new order
    // once the pointer has left.
    auto pointer = Gtk::EventControllerMotion::create();
    pointer->signal_enter().connect([this](double, double) { pointerOverList_ = true; });
    // The flag is cleared before the redraw runs, so keepRecentOrderUnderPointer() then lets the
    // new order through.
    pointer->signal_leave().connect([this] {
        pointerOverList_ = false;
        scheduleRedraw();
    });
    list_.add_controller(pointer);

    // Both signals lead to the same full redraw, which works out by comparison what has changed.
    routesConnection_
        = navigation_.routesChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorView::scheduleRedraw));
    savedViewsConnection_
        = navigation_.savedViewsChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorView::scheduleRedraw));
    // Runs directly and not through the idle source, so the view has its content as soon as it is
    // constructed.
    redraw();
}

ProjectNavigatorView::~ProjectNavigatorView()
{
    // The idle handler captures this view, so a redraw still waiting must be cancelled along with
    // the store's signals.
    routesConnection_.disconnect();
    savedViewsConnection_.disconnect();
    pendingRedraw_.disconnect();
    // Unbinds every list row before the pool that owns them goes.
    tree_.set_model({});
}

// Lists the headers as drawn, from top to bottom, with the routes header last. The scenario block
// has no entry here.
std::vector<std::string> ProjectNavigatorView::sectionHeaders() const
{
    std::vector<std::string> headers;
    for (const auto& section : drawnSections_)
        headers.push_back(section.header);
    headers.push_back(routesHeader_.get_text());
    return headers;
}

SavedProjectViewRow* ProjectNavigatorView::savedViewRow(const std::string& viewID)
{
    const auto found = savedViewRows_.find(viewID);
    return found == savedViewRows_.end() ? nullptr : found->second;
}

// A route can be in an upper section and in the tree at once; the section's row is then the one
// returned. Routes in the tree without a bound row give null.
ProjectNavigatorRow* ProjectNavigatorView::routeRow(const std::string& itemID)
{
    for (auto* row : sectionRouteRows_)
        if (row->item().id == itemID)
            return row;
    for (auto* row : boundTreeRows_)
        if (row && row->item().id == itemID)
            return row;
    return nullptr;
}

// Gives the ids in the order of the model in use. For the tree that means only rows whose
// ancestors are all expanded; scrolling makes no difference, since the model is read and not the
// widgets.
std::vector<std::string> ProjectNavigatorView::listedItemIDs() const
{
    std::vector<std::string> ids;
    if (showingFlat_) {
        for (guint index = 0; index < flatResults_->get_n_items(); ++index)
            ids.push_back(flatResults_->get_item(index)->item->id);
        return ids;
    }
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        if (auto object = row ? std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(row->get_item()) : nullptr)
            ids.push_back(object->item->id);
    }
    return ids;
}

// Finds only rows the tree model currently holds, so a nested route needs its parents expanded
// first. Returns false for an unknown id and while search results are shown.
bool ProjectNavigatorView::setTreeRowExpanded(const std::string& itemID, bool expanded)
{
    if (showingFlat_)
        return false;
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(row->get_item()) : nullptr;
        if (object && object->item->id == itemID) {
            row->set_expanded(expanded);
            return true;
        }
    }
    return false;
}

void ProjectNavigatorView::scheduleRedraw()
{
    // A row's own button or field may have changed the store: rows are
    // replaced once that handler has returned, still before the next frame.
    if (pendingRedraw_.connected())
        return;
    // Several signals from one action cause one redraw: the first starts the idle source and the
    // others find it connected. Returning false ends the source, so a later signal can start a new
    // one.
    pendingRedraw_ = Glib::signal_idle().connect(
        [this] {
            redraw();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

// Chooses the page first and returns early for those without a list. The sections, the tree and
// their records then keep their last state until a list is shown again.
void ProjectNavigatorView::redraw()
{
    content_ = ProjectNavigatorPresentation::content(navigation_);
    switch (content_) {
    case Content::idle:
        stack_.set_visible_child("idle");
        return;
    case Content::loading:
        stack_.set_visible_child("loading");
        return;
    case Content::failed:
        failedMessage_.set_text(navigation_.projectNavigatorState().message);
        stack_.set_visible_child("failed");
        return;
    case Content::empty:
        stack_.set_visible_child("empty");
        return;
    case Content::noMatches:
    case Content::list:
        break;
    }
    stack_.set_visible_child("navigator");
    // Written only when it differs, so the text being typed and its caret stay.
    if (filter_.get_text().raw() != navigation_.projectNavigatorSearchText())
        filter_.set_text(navigation_.projectNavigatorSearchText());
    clear_.set_visible(!navigation_.projectNavigatorSearchText().empty());
    saveView_.set_sensitive(ProjectNavigatorPresentation::canSaveCurrentView(navigation_));
    lab_->setRoutePath(navigation_.currentRoutePath());

    // The toolbar is already up to date here, so the filter stays usable. The old list remains
    // behind the note and is updated by the next redraw that has matches.
    if (content_ == Content::noMatches) {
        listStack_.set_visible_child("no-matches");
        return;
    }
    listStack_.set_visible_child("list");
    // objects_ is keyed by item address, which means something only within one map. A new revision
    // has new items, so the old entries must go before any route object is looked up.
    if (objectsRevision_ != navigation_.projectNavigatorRevision()) {
        objects_.clear();
        objectsRevision_ = navigation_.projectNavigatorRevision();
    }
    auto sections = ProjectNavigatorPresentation::sections(navigation_);
    // Has to come before redrawSections(), because the order of the items is part of the key that
    // decides whether the rows are rebuilt.
    keepRecentOrderUnderPointer(sections);
    redrawSections(sections);
    // Relies on the list of all routes, or of all matches, being the last section; the list of
    // sections must therefore never be empty.
    redrawRoutes(sections.back());
}

// With A, B, C on screen, opening C makes the store report C, A, B. Under the pointer the section
// stays A, B, C. If the store reports D, A, B instead, C drops out and D goes last, giving A, B,
// D.
void ProjectNavigatorView::keepRecentOrderUnderPointer(std::vector<Section>& sections)
{
    auto recent = std::find_if(sections.begin(), sections.end(),
        [](const Section& section) { return section.kind == Section::Kind::recent; });
    if (recent == sections.end()) {
        // With the section gone there is no order left to preserve, so it starts afresh when it
        // returns.
        drawnRecentIDs_.clear();
        return;
    }
    if (pointerOverList_) {
        // The routes shown keep their places; one new to the section goes last.
        std::vector<const ProjectNavigatorItem*> kept;
        for (const auto& id : drawnRecentIDs_) {
            const auto found = std::find_if(recent->items.begin(), recent->items.end(),
                [&](const ProjectNavigatorItem* item) { return item->id == id; });
            if (found != recent->items.end())
                kept.push_back(*found);
        }
        for (const auto* item : recent->items)
            if (std::find(kept.begin(), kept.end(), item) == kept.end())
                kept.push_back(item);
        recent->items = std::move(kept);
    }
    // Remembers the order that will be on screen, by id and not by address, so it still applies
    // after the map has been loaded again.
    drawnRecentIDs_.clear();
    for (const auto* item : recent->items)
        drawnRecentIDs_.push_back(item->id);
}

// Compares a key for each section with those drawn last and rebuilds all sections if any key
// differs. The skipped kinds have widgets of their own outside this list.
void ProjectNavigatorView::redrawSections(const std::vector<Section>& sections)
{
    std::vector<SectionKey> keys;
    for (const auto& section : sections) {
        if (section.kind == Section::Kind::scenarioLab || section.kind == Section::Kind::routes
            || section.kind == Section::Kind::matchingRoutes)
            continue;
        // The revision makes a new map count as a change even if nothing else differs. Saved views
        // enter by id only, so a new title does not alter the key, while adding, deleting or
        // reordering views does.
        SectionKey key {.kind = section.kind, .header = section.header, .viewIDs = {},
                        .revision = navigation_.projectNavigatorRevision(), .items = section.items};
        for (const auto& row : section.views)
            key.viewIDs.push_back(row.view.id);
        keys.push_back(std::move(key));
    }
    if (keys == drawnSections_) {
        // Same rows: a bookmark renamed keeps its row.
        for (const auto& section : sections)
            for (const auto& row : section.views)
                if (auto* shown = savedViewRow(row.view.id))
                    shown->setSavedView(row.view);
        return;
    }
    drawnSections_ = std::move(keys);
    // These containers hold plain pointers to rows that the list owns. They are emptied before the
    // loop below destroys those rows.
    savedViewRows_.clear();
    sectionRouteRows_.clear();
    while (auto* child = sections_.get_first_child())
        sections_.remove(*child);
    // Gtk::ListBox would wrap a plain widget in a row of its own that can be activated; making the
    // row here lets both activation and selection be turned off.
    const auto append = [this](Gtk::Widget& content) {
        auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
        row->set_activatable(false);
        row->set_selectable(false);
        row->set_child(content);
        sections_.append(*row);
    };
    for (const auto& section : sections) {
        if (section.kind == Section::Kind::scenarioLab || section.kind == Section::Kind::routes
            || section.kind == Section::Kind::matchingRoutes)
            continue;
        append(label(section.header, {"heading", "plivar-navigator-header"}));
        for (const auto& row : section.views)
            append(makeSavedViewRow(row.view));
        for (const auto* item : section.items) {
            auto& shown = makeRouteRow(*item);
            sectionRouteRows_.push_back(&shown);
            append(shown);
        }
    }
    // Hides the list when no section is left, so it takes no space above the routes.
    sections_.set_visible(!drawnSections_.empty());
}

void ProjectNavigatorView::redrawRoutes(const Section& section)
{
    routesHeader_.set_text(section.header);
    const bool flat = section.kind == Section::Kind::matchingRoutes;
    // Only the model to be shown is changed. During a search the tree keeps its rows and their
    // expansion, and it has them again when the filter is cleared.
    if (flat) {
        splice(*flatResults_, shownFlatResults_, section.items);
    } else {
        // A new map brings new objects, and their rows start collapsed: the
        // branches open before stay open.
        const bool newMap = treeRevision_ != navigation_.projectNavigatorRevision();
        // Must run before the splice, which takes the old rows and their expansion state out of
        // the tree.
        if (newMap)
            rememberExpansion();
        splice(*treeRoots_, shownTreeRoots_, section.items);
        // treeRevision_ moves on only here, in the tree's own branch. A map that arrives during a
        // search is therefore still new when the tree is next updated, and its branches are
        // restored then.
        if (newMap) {
            restoreExpansion();
            treeRevision_ = navigation_.projectNavigatorRevision();
        }
    }
    // The switch follows the splice, so the list view receives a model that is already filled.
    // Setting the model only on a real change keeps the bound rows.
    if (flat != showingFlat_) {
        showingFlat_ = flat;
        tree_.set_model(flat ? flatSelection_ : treeSelection_);
    }
}

// Gives one object per item for as long as the map stays the same. The list recognises a route by
// its object, so making a new one each time would cost the route its row.
Glib::RefPtr<ProjectNavigatorRouteObject> ProjectNavigatorView::routeObject(const ProjectNavigatorItem& item)
{
    auto& object = objects_[&item];
    if (!object)
        object = ProjectNavigatorRouteObject::create(navigation_.retainedProjectNavigatorItem(item));
    return object;
}

// Changes the model from one list to the other by replacing only the middle. From A, B, C, D to A,
// C, B, D the prefix is 1 and the suffix 1, so two objects are removed at position 1 and C, B are
// inserted.
void ProjectNavigatorView::splice(RouteModel& model, ItemPointers& shown, const ItemPointers& wanted)
{
    if (shown == wanted)
        return;
    std::size_t prefix = 0;
    while (prefix < shown.size() && prefix < wanted.size() && shown[prefix] == wanted[prefix])
        ++prefix;
    // The limits leave out what the prefix already took, so the two stretches cannot overlap. From
    // A, B to A the prefix is 1, the suffix stays 0, and one object is removed.
    std::size_t suffix = 0;
    while (suffix < shown.size() - prefix && suffix < wanted.size() - prefix
           && shown[shown.size() - 1 - suffix] == wanted[wanted.size() - 1 - suffix])
        ++suffix;
    // One splice for the whole stretch that changed: the list finds the
    // objects it already shows among those it is given again and keeps
    // their rows, where several splices would bind rows for the
    // in-between states.
    std::vector<Glib::RefPtr<ProjectNavigatorRouteObject>> additions;
    for (std::size_t index = prefix; index < wanted.size() - suffix; ++index)
        additions.push_back(routeObject(*wanted[index]));
    const auto removals = static_cast<guint>(shown.size() - suffix - prefix);
    // The pointer list mirrors the model, entry for entry, and the positions computed above depend
    // on that. Any change to either model has to go through this method.
    shown = wanted;
    model.splice(static_cast<guint>(prefix), removals, additions);
}

void ProjectNavigatorView::rememberExpansion()
{
    // Rows under a collapsed branch are not in the model and keep what was
    // remembered for them.
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(row->get_item()) : nullptr;
        // Leaves have no expansion state to record.
        if (!object || !row->is_expandable())
            continue;
        // Collapsed rows are erased and not just skipped, or a branch the user has closed would
        // open again with the next map.
        if (row->get_expanded())
            expandedIDs_.insert(object->item->id);
        else
            expandedIDs_.erase(object->item->id);
    }
}

void ProjectNavigatorView::restoreExpansion()
{
    // Expanding a row inserts its children right after it, so one pass in
    // order reopens nested branches too.
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        // The count is read again on each turn because it grows along the way: if row 0 is
        // expanded, its first child becomes row 1 and is looked at next.
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<ProjectNavigatorRouteObject>(row->get_item()) : nullptr;
        // Ids carry the state over, since the objects of a new map are all new. An id that is no
        // longer present, or has lost its children, opens nothing.
        if (object && !object->item->children.empty() && expandedIDs_.contains(object->item->id))
            row->set_expanded(true);
    }
}

// Used for section rows and list rows alike, so both act the same. Pinning changes the store
// directly; opening is left to the host.
ProjectNavigatorRow::Callbacks ProjectNavigatorView::routeRowCallbacks()
{
    return {
        .onTogglePinned = [this](const ProjectNavigatorItem& item) { navigation_.togglePinnedProjectItem(item); },
        .onOpenItem =
            [this](const ProjectNavigatorItem& item) {
                if (wiring_.onOpenItem)
                    wiring_.onOpenItem(item);
            },
        .onOpenResolvedItem =
            [this](const ProjectNavigatorItem& item, const std::string& path) {
                if (wiring_.onOpenResolvedItem)
                    wiring_.onOpenResolvedItem(item, path);
            },
    };
}

// Takes a parked row if there is one and otherwise adds one to the pool. A new row starts without
// an item, and bind supplies it.
ProjectNavigatorRow& ProjectNavigatorView::takeListRow()
{
    if (!freeRows_.empty()) {
        auto* row = freeRows_.back();
        freeRows_.pop_back();
        return *row;
    }
    // The pool owns the rows through unique pointers, so the plain pointers in freeRows_ and
    // boundTreeRows_ stay valid when the vector grows.
    rowPool_.push_back(std::make_unique<ProjectNavigatorRow>(navigation_, nullptr, routeRowCallbacks()));
    return *rowPool_.back();
}

// Section rows are managed by the list they are appended to and are destroyed when the sections
// are rebuilt; they never enter the pool.
ProjectNavigatorRow& ProjectNavigatorView::makeRouteRow(const ProjectNavigatorItem& item)
{
    return *Gtk::make_managed<ProjectNavigatorRow>(navigation_, navigation_.retainedProjectNavigatorItem(item),
                                                   routeRowCallbacks());
}

// The handlers capture the id and look up the row when they run, because the view passed in here
// may since have been renamed. An id without a row does nothing.
Gtk::Widget& ProjectNavigatorView::makeSavedViewRow(const SavedProjectView& view)
{
    auto* row = Gtk::make_managed<SavedProjectViewRow>(
        navigation_, view,
        SavedProjectViewRow::Callbacks {
            .onOpen =
                [this, id = view.id] {
                    if (auto* shown = savedViewRow(id); shown && wiring_.onOpenSavedView) {
                        // A copy is handed on, here and in the two handlers below, so the value
                        // passed does not depend on the row while the call changes things.
                        const auto opened = shown->savedView();
                        wiring_.onOpenSavedView(opened);
                    }
                },
            .onDuplicate =
                [this, id = view.id] {
                    if (auto* shown = savedViewRow(id)) {
                        const auto copied = shown->savedView();
                        navigation_.duplicateSavedView(copied);
                    }
                },
            .onDelete =
                [this, id = view.id] {
                    if (auto* shown = savedViewRow(id)) {
                        const auto deleted = shown->savedView();
                        navigation_.deleteSavedView(deleted);
                    }
                },
        });
    // The handlers above find their row through this entry, and redrawSections() uses it to pass
    // on a renamed view.
    savedViewRows_[view.id] = row;
    return *row;
}

} // namespace plivar
