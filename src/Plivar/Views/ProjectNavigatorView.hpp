#pragma once
// The Project tab: the project's routes as the navigation store holds them.
// A placeholder stands in while nothing is loaded, while loading, after a
// failure and when there are no routes; otherwise a filter toolbar (filter
// field, a clear button while it holds text, the bookmark button) above one
// list: the scenario lab, then bookmarked views, pinned and recent routes
// and the route tree, or while filtering the matching bookmarks and a flat
// list of matching routes (ProjectNavigatorPresentation decides which).
//
// The view keeps no state of its own but the tree's expansion (by item id,
// across reloads, collapsed at first), the scroll position and, while the
// pointer is over the list, the order the recent routes are drawn in (a
// route opened there moves to the top once the pointer has left). It follows
// the stores and updates in place: the filter field is never rebuilt, a
// section is rebuilt only when its rows change identity, and each row
// follows the store itself, so typing in the filter, a rename or a
// parameter value keeps the caret. The route tree and the flat search
// results are two lasting list models over the store's own items (no
// copies): a change splices in and out only what differs, so a keystroke
// at thousands of routes touches the rows that changed, and the list's
// rows are a pool reused for whichever items are on screen. Everything the user
// does either changes the navigation store (filter, pins, copies and
// deletion of bookmarks) or goes to the root object through the wiring's
// actions. The
// list is redrawn on the main loop's next turn after a store change, before
// the next frame, so no row is destroyed inside its own handler.

#include "Plivar/Services/ProjectNavigatorPresentation.hpp"
#include "Plivar/Services/Sidebar/SidebarWiring.hpp"
#include "Plivar/Views/ProjectNavigatorRow.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/selectionmodel.h>
#include <gtkmm/stack.h>
#include <gtkmm/treelistmodel.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace plivar {

class NavigationStore;
class ProjectNavigatorRouteObject;
class SavedProjectViewRow;
class ScenarioLabStore;
class ScenarioLabView;

class ProjectNavigatorView : public Gtk::Box {
public:
    explicit ProjectNavigatorView(ProjectSidebarWiring wiring);
    ~ProjectNavigatorView() override;

    // What stands in the tab now.
    ProjectNavigatorPresentation::Content shownContent() const { return content_; }
    Gtk::Entry& filterField() { return filter_; }
    Gtk::Button& clearButton() { return clear_; }
    Gtk::Button& saveViewButton() { return saveView_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    // The headers of the list's sections after the scenario lab, in order.
    std::vector<std::string> sectionHeaders() const;
    // The row of a bookmark, or of a route in the bookmark, pinned or recent
    // sections or among the tree's rows shown now (the first one found).
    SavedProjectViewRow* savedViewRow(const std::string& viewID);
    ProjectNavigatorRow* routeRow(const std::string& itemID);
    // Expands or collapses a tree row shown now, as its disclosure button does.
    bool setTreeRowExpanded(const std::string& itemID, bool expanded);
    // The ids of the route list's rows in order (the tree's open branches
    // included, or the search results).
    std::vector<std::string> listedItemIDs() const;
    // How many route rows the list has made so far (it reuses them).
    std::size_t listRowsMade() const { return rowPool_.size(); }

private:
    using RouteModel = Gio::ListStore<ProjectNavigatorRouteObject>;
    using ItemPointers = std::vector<const ProjectNavigatorItem*>;

    struct SectionKey {
        ProjectNavigatorPresentation::Section::Kind kind;
        std::string header;
        std::vector<std::string> viewIDs;
        std::uint64_t revision = 0;
        ItemPointers items;
        bool operator==(const SectionKey&) const = default;
    };

    void scheduleRedraw();
    void redraw();
    // While the pointer is over the list, the recent routes keep the order
    // they are drawn in (`drawnRecentIDs_`).
    void keepRecentOrderUnderPointer(std::vector<ProjectNavigatorPresentation::Section>& sections);
    void redrawSections(const std::vector<ProjectNavigatorPresentation::Section>& sections);
    void redrawRoutes(const ProjectNavigatorPresentation::Section& section);
    // Makes `model` (showing `shown`) show `wanted`, splicing the stretch
    // between what their starts and ends share.
    void splice(RouteModel& model, ItemPointers& shown, const ItemPointers& wanted);
    Glib::RefPtr<ProjectNavigatorRouteObject> routeObject(const ProjectNavigatorItem& item);
    void rememberExpansion();
    void restoreExpansion();
    ProjectNavigatorRow& takeListRow();
    ProjectNavigatorRow::Callbacks routeRowCallbacks();
    ProjectNavigatorRow& makeRouteRow(const ProjectNavigatorItem& item);
    Gtk::Widget& makeSavedViewRow(const SavedProjectView& view);

    NavigationStore& navigation_;
    ScenarioLabStore& scenarioLab_;
    ProjectSidebarWiring wiring_;
    ProjectNavigatorPresentation::Content content_ = ProjectNavigatorPresentation::Content::idle;

    Gtk::Stack stack_;
    Gtk::Label failedMessage_;
    Gtk::Box navigator_ {Gtk::Orientation::VERTICAL, 0};
    Gtk::Entry filter_;
    Gtk::Button clear_;
    Gtk::Button saveView_;
    Gtk::Stack listStack_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box list_ {Gtk::Orientation::VERTICAL, 0};
    ScenarioLabView* lab_ = nullptr;
    Gtk::ListBox sections_;
    Gtk::Label routesHeader_;
    Gtk::ListView tree_;

    std::vector<SectionKey> drawnSections_;
    std::vector<std::string> drawnRecentIDs_;
    bool pointerOverList_ = false;
    std::map<std::string, SavedProjectViewRow*> savedViewRows_;
    std::vector<ProjectNavigatorRow*> sectionRouteRows_;

    // One object per item of the current map, made when first listed.
    std::uint64_t objectsRevision_ = 0;
    std::unordered_map<const ProjectNavigatorItem*, Glib::RefPtr<ProjectNavigatorRouteObject>> objects_;
    Glib::RefPtr<RouteModel> treeRoots_;
    Glib::RefPtr<RouteModel> flatResults_;
    ItemPointers shownTreeRoots_;
    ItemPointers shownFlatResults_;
    std::uint64_t treeRevision_ = 0;
    Glib::RefPtr<Gtk::TreeListModel> treeModel_;
    Glib::RefPtr<Gtk::SelectionModel> treeSelection_;
    Glib::RefPtr<Gtk::SelectionModel> flatSelection_;
    bool showingFlat_ = false;
    std::set<std::string> expandedIDs_;
    // Every row the list made; those not bound wait in `freeRows_`.
    std::vector<std::unique_ptr<ProjectNavigatorRow>> rowPool_;
    std::vector<ProjectNavigatorRow*> freeRows_;
    std::set<ProjectNavigatorRow*> boundTreeRows_;

    sigc::connection routesConnection_;
    sigc::connection savedViewsConnection_;
    sigc::connection pendingRedraw_;
};

} // namespace plivar
