#include "Plivar/Views/ProjectNavigatorView.hpp"

#include "Plivar/Stores/NavigationStore.hpp"
#include "Plivar/Views/ListRowWidgets.hpp"
#include "Plivar/Views/ProjectNavigatorRow.hpp"
#include "Plivar/Views/SavedProjectViewRow.hpp"
#include "Plivar/Views/ScenarioLabView.hpp"

#include <glibmm/main.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinner.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/treelistrow.h>

namespace plivar {

namespace {

using ListRowWidgets::label;
using ListRowWidgets::symbolImage;
using Content = ProjectNavigatorPresentation::Content;
using Section = ProjectNavigatorPresentation::Section;

// One route of the tree's model.
class RouteItemObject : public Glib::Object {
public:
    static Glib::RefPtr<RouteItemObject> create(const ProjectNavigatorItem& item)
    {
        return Glib::make_refptr_for_instance(new RouteItemObject(item));
    }
    const ProjectNavigatorItem item;

private:
    explicit RouteItemObject(const ProjectNavigatorItem& item)
        : item(item)
    {
    }
};

Glib::RefPtr<Gio::ListStore<RouteItemObject>> modelOf(const std::vector<ProjectNavigatorItem>& items)
{
    auto store = Gio::ListStore<RouteItemObject>::create();
    for (const auto& item : items)
        store->append(RouteItemObject::create(item));
    return store;
}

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
    filter_.signal_changed().connect([this] { navigation_.setProjectNavigatorSearchText(filter_.get_text()); });
    toolbar->append(filter_);
    clear_.set_child(symbolImage("xmark.circle.fill", 16));
    clear_.add_css_class("flat");
    clear_.add_css_class("dim-label");
    clear_.set_tooltip_text("Clear filter");
    clear_.set_name("plivar.project.filter.clear");
    clear_.signal_clicked().connect([this] { navigation_.setProjectNavigatorSearchText(""); });
    toolbar->append(clear_);
    saveView_.set_child(symbolImage("bookmark", 16));
    saveView_.set_tooltip_text("Bookmark this view");
    saveView_.set_name("plivar.project.save-view");
    saveView_.signal_clicked().connect([this] {
        if (wiring_.onSaveCurrentView)
            wiring_.onSaveCurrentView();
    });
    toolbar->append(saveView_);
    navigator_.append(*toolbar);

    listStack_.set_vexpand(true);
    listStack_.set_transition_type(Gtk::StackTransitionType::NONE);
    listStack_.add(nothingShown(Content::noMatches), "no-matches");
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_overlay_scrolling(true);
    scroller_.set_vexpand(true);
    list_.set_name("plivar.project.list");
    list_.add_css_class("plivar-navigator-list");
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
    list_.append(*lab_);
    sections_.set_selection_mode(Gtk::SelectionMode::NONE);
    sections_.add_css_class("plivar-navigator-sections");
    list_.append(sections_);
    routesHeader_.set_xalign(0);
    routesHeader_.add_css_class("heading");
    routesHeader_.add_css_class("plivar-navigator-header");
    list_.append(routesHeader_);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        listItem->set_activatable(false);
        listItem->set_selectable(false);
        auto* expander = Gtk::make_managed<Gtk::TreeExpander>();
        expander->set_indent_for_icon(true);
        listItem->set_child(*expander);
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(listItem->get_child());
        auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(listItem->get_item());
        if (!expander || !row)
            return;
        expander->set_list_row(row);
        auto object = std::dynamic_pointer_cast<RouteItemObject>(row->get_item());
        if (!object)
            return;
        auto& shown = makeRouteRow(object->item);
        boundTreeRows_.insert(static_cast<ProjectNavigatorRow*>(&shown));
        expander->set_child(shown);
    });
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& listItem) {
        auto* expander = dynamic_cast<Gtk::TreeExpander*>(listItem->get_child());
        if (!expander)
            return;
        boundTreeRows_.erase(dynamic_cast<ProjectNavigatorRow*>(expander->get_child()));
        expander->unset_child();
        expander->unset_list_row();
    });
    tree_.set_factory(factory);
    tree_.add_css_class("plivar-navigator-tree");
    list_.append(tree_);
    scroller_.set_child(list_);
    listStack_.add(scroller_, "list");
    navigator_.append(listStack_);
    stack_.add(navigator_, "navigator");

    routesConnection_
        = navigation_.routesChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorView::scheduleRedraw));
    savedViewsConnection_
        = navigation_.savedViewsChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorView::scheduleRedraw));
    redraw();
}

ProjectNavigatorView::~ProjectNavigatorView()
{
    routesConnection_.disconnect();
    savedViewsConnection_.disconnect();
    pendingRedraw_.disconnect();
    tree_.set_model({});
}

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

bool ProjectNavigatorView::setTreeRowExpanded(const std::string& itemID, bool expanded)
{
    if (!treeModel_)
        return false;
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<RouteItemObject>(row->get_item()) : nullptr;
        if (object && object->item.id == itemID) {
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
    pendingRedraw_ = Glib::signal_idle().connect(
        [this] {
            redraw();
            return false;
        },
        Glib::PRIORITY_HIGH_IDLE);
}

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

    if (content_ == Content::noMatches) {
        listStack_.set_visible_child("no-matches");
        return;
    }
    listStack_.set_visible_child("list");
    auto sections = ProjectNavigatorPresentation::sections(navigation_);
    redrawSections(sections);
    redrawTree(sections.back());
}

void ProjectNavigatorView::redrawSections(const std::vector<Section>& sections)
{
    std::vector<SectionKey> keys;
    for (const auto& section : sections) {
        if (section.kind == Section::Kind::scenarioLab || section.kind == Section::Kind::routes
            || section.kind == Section::Kind::matchingRoutes)
            continue;
        SectionKey key {.kind = section.kind, .header = section.header, .viewIDs = {}, .items = section.items};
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
    savedViewRows_.clear();
    sectionRouteRows_.clear();
    while (auto* child = sections_.get_first_child())
        sections_.remove(*child);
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
        for (const auto& item : section.items) {
            auto& shown = makeRouteRow(item);
            sectionRouteRows_.push_back(static_cast<ProjectNavigatorRow*>(&shown));
            append(shown);
        }
    }
    sections_.set_visible(!drawnSections_.empty());
}

void ProjectNavigatorView::redrawTree(const Section& section)
{
    routesHeader_.set_text(section.header);
    const bool flat = section.kind == Section::Kind::matchingRoutes;
    if (drawnTree_ && drawnTree_->first == flat && drawnTree_->second == section.items)
        return;
    rememberExpansion();
    drawnTree_ = std::make_pair(flat, section.items);
    auto root = modelOf(section.items);
    treeModel_ = Gtk::TreeListModel::create(
        root,
        [flat](const Glib::RefPtr<Glib::ObjectBase>& object) -> Glib::RefPtr<Gio::ListModel> {
            auto route = std::dynamic_pointer_cast<RouteItemObject>(object);
            if (flat || !route)
                return {};
            const auto children = ProjectNavigatorPresentation::outlineChildren(route->item);
            if (!children)
                return {};
            return modelOf(*children);
        },
        false, false);
    tree_.set_model(Gtk::NoSelection::create(treeModel_));
    // Expanding a row inserts its children right after it, so one pass in
    // order reopens nested branches too.
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<RouteItemObject>(row->get_item()) : nullptr;
        if (object && row->is_expandable() && expandedIDs_.contains(object->item.id))
            row->set_expanded(true);
    }
}

void ProjectNavigatorView::rememberExpansion()
{
    if (!treeModel_ || (drawnTree_ && drawnTree_->first))
        return;
    // Rows under a collapsed branch are not in the model and keep what was
    // remembered for them.
    for (guint index = 0; index < treeModel_->get_n_items(); ++index) {
        auto row = treeModel_->get_row(index);
        auto object = row ? std::dynamic_pointer_cast<RouteItemObject>(row->get_item()) : nullptr;
        if (!object || !row->is_expandable())
            continue;
        if (row->get_expanded())
            expandedIDs_.insert(object->item.id);
        else
            expandedIDs_.erase(object->item.id);
    }
}

Gtk::Widget& ProjectNavigatorView::makeRouteRow(const ProjectNavigatorItem& item)
{
    return *Gtk::make_managed<ProjectNavigatorRow>(
        navigation_, item,
        ProjectNavigatorRow::Callbacks {
            .onTogglePinned = [this, item] { navigation_.togglePinnedProjectItem(item); },
            .onOpenItem =
                [this, item] {
                    if (wiring_.onOpenItem)
                        wiring_.onOpenItem(item);
                },
            .onOpenResolvedItem =
                [this, item](const std::string& path) {
                    if (wiring_.onOpenResolvedItem)
                        wiring_.onOpenResolvedItem(item, path);
                },
        });
}

Gtk::Widget& ProjectNavigatorView::makeSavedViewRow(const SavedProjectView& view)
{
    auto* row = Gtk::make_managed<SavedProjectViewRow>(
        navigation_, view,
        SavedProjectViewRow::Callbacks {
            .onOpen =
                [this, id = view.id] {
                    if (auto* shown = savedViewRow(id); shown && wiring_.onOpenSavedView) {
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
    savedViewRows_[view.id] = row;
    return *row;
}

} // namespace plivar
