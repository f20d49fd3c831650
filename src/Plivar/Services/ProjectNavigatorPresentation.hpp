#pragma once
// What the project navigator shows, worked out from the navigation store
// without any widget: the content that replaces the navigator while nothing
// can be listed, the sections of its list in order, and the content of each
// route row and bookmark row (texts, symbols, identifiers, menus). The views
// draw exactly this.
//
// While the filter holds any text, blanks included, the list shows only the
// matching bookmarks and routes; otherwise bookmarks, pins and recents (each
// only when not empty) and the route tree.

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/SavedProjectView.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

class NavigationStore;

namespace ProjectNavigatorPresentation {

// What stands in the tab.
enum class Content {
    idle,      // "No routes loaded"
    loading,   // "Loading routes…"
    failed,    // the load failure, verbatim
    empty,     // "No routes found"
    noMatches, // the toolbar stays; "No matching routes"
    list,
};

Content content(const NavigationStore& store);
// The accessibility identifier of a placeholder ("plivar.project.state.idle", …).
std::string placeholderIdentifier(Content content);

struct MenuItem {
    std::string label;   // "" for a separator
    std::string action;  // the row action it triggers
    bool destructive = false;
    bool operator==(const MenuItem&) const = default;
};

struct RouteRow {
    std::string itemID;
    std::string title;
    std::string symbol; // the design's symbol name
    bool isDimmed = false; // not openable
    std::optional<std::string> caption;
    std::string identifier;
    bool isOpenable = false;
    bool hasParameters = false;
    bool isExpanded = false;
    bool isPinned = false;
    bool isSelected = false;
    enum class Trailing {
        none,
        pin,
        parameters,
    } trailing = Trailing::none;
    std::optional<std::string> trailingSymbol;
    std::optional<std::string> trailingTooltip;
    std::vector<MenuItem> menu;
    bool operator==(const RouteRow&) const = default;
};

struct SavedViewRow {
    SavedProjectView view;
    std::string identifier;
    bool isSelected = false;
    bool isRenaming = false;
    std::string fieldText; // the title being typed while renaming
    std::vector<MenuItem> menu;
    bool operator==(const SavedViewRow&) const = default;
};

struct Section {
    enum class Kind {
        scenarioLab,
        bookmarks,
        pinned,
        recent,
        routes,      // the tree
        matchingBookmarks,
        matchingRoutes, // flat
    };
    Kind kind = Kind::routes;
    std::string header;
    std::vector<SavedViewRow> views;
    // Items of the store's current map, not copies: valid until the map is
    // replaced (NavigationStore::projectNavigatorRevision).
    std::vector<const ProjectNavigatorItem*> items;
    bool operator==(const Section&) const = default;
};

// The list's sections in order (the scenario lab first, without header).
std::vector<Section> sections(const NavigationStore& store);

RouteRow routeRow(const NavigationStore& store, const ProjectNavigatorItem& item);
SavedViewRow savedViewRow(const NavigationStore& store, const SavedProjectView& view);

// The symbol of a route kind (exact, letter case counts); "doc" or "folder"
// for any other kind, by whether the item has children.
std::string kindSymbol(const ProjectNavigatorItem& item);

// `children` when there are any, none for a leaf.
std::optional<std::vector<ProjectNavigatorItem>> outlineChildren(const ProjectNavigatorItem& item);

// Whether the bookmark button can save the location shown.
bool canSaveCurrentView(const NavigationStore& store);

} // namespace ProjectNavigatorPresentation
} // namespace plivar
