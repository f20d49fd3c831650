/*
 * Derives the project navigator's display from the navigation store and changes nothing in it.
 * content() decides whether a placeholder or the list is due, and sections() then lays out the
 * list. Bookmark rows are built inside sections(), while route sections carry only item pointers
 * that routeRow() turns into rows one at a time. Because the rows copy their texts and flags, they
 * have to be worked out again after the store changes.
 */
#include "Plivar/Services/ProjectNavigatorPresentation.hpp"

#include "Plivar/Automation/AutomationAccessibility.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace plivar::ProjectNavigatorPresentation {

namespace {

// Route kinds and their symbol names, searched by kindSymbol(). The size is written out, so a new
// pair needs the 15 raised too; a size larger than the list would leave blank pairs that match an
// empty kind.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kKindSymbols {{
    {"appRouter", "map"},
    {"pagesRouter", "map"},
    {"page", "doc.text"},
    {"indexPage", "doc.text"},
    {"routeSegment", "doc.text"},
    {"layout", "square.3.layers.3d"},
    {"template", "square.stack.3d.forward.dottedline"},
    {"loading", "clock.arrow.circlepath"},
    {"error", "exclamationmark.triangle"},
    {"not-found", "questionmark.folder"},
    {"default", "square.on.square"},
    {"routeGroup", "folder.badge.minus"},
    {"dynamicRoute", "curlybraces"},
    {"slot", "square.split.2x1"},
    {"interceptedRoute", "arrowshape.turn.up.left"},
}};

bool isSearching(const NavigationStore& store)
{
    return !store.projectNavigatorSearchText().empty();
}

} // namespace

Content content(const NavigationStore& store)
{
    using Phase = NavigationStore::LoadState::Phase;
    switch (store.projectNavigatorState().phase) {
    case Phase::idle:
        return Content::idle;
    case Phase::loading:
        return Content::loading;
    case Phase::failed:
        return Content::failed;
    case Phase::loaded:
        break;
    }
    // Tested before the search, so a loaded map without items counts as empty even when bookmarks
    // exist or a filter is set.
    if (!store.projectNavigator() || store.projectNavigator()->items.empty())
        return Content::empty;
    // One matching route or one matching bookmark is enough to keep the list.
    if (isSearching(store) && !store.hasFilteredProjectNavigatorItems() && store.filteredSavedProjectViews().empty())
        return Content::noMatches;
    return Content::list;
}

std::string placeholderIdentifier(Content content)
{
    switch (content) {
    case Content::idle:
        return "plivar.project.state.idle";
    case Content::loading:
        return "plivar.project.state.loading";
    case Content::failed:
        return "plivar.project.state.failed";
    case Content::empty:
        return "plivar.project.state.empty";
    case Content::noMatches:
        return "plivar.project.state.no-matches";
    case Content::list:
        return "plivar.project.list";
    }
    return {};
}

std::string kindSymbol(const ProjectNavigatorItem& item)
{
    for (const auto& [kind, symbol] : kKindSymbols)
        if (item.kind == kind)
            return std::string(symbol);
    return item.children.empty() ? "doc" : "folder";
}

// The optional itself tells a leaf from a branch: a caller never gets an empty vector. The
// children are returned as a copy, with their whole subtrees.
std::optional<std::vector<ProjectNavigatorItem>> outlineChildren(const ProjectNavigatorItem& item)
{
    if (item.children.empty())
        return std::nullopt;
    return item.children;
}

RouteRow routeRow(const NavigationStore& store, const ProjectNavigatorItem& item)
{
    RouteRow row;
    row.itemID = item.id;
    row.title = item.title;
    row.symbol = kindSymbol(item);
    row.isOpenable = item.openable;
    row.isDimmed = !item.openable;
    // A route that cannot be opened shows its reason; without one it falls back to its file, as an
    // openable route does. With neither, the caption stays unset.
    if (!item.openable && item.reason)
        row.caption = item.reason;
    else if (item.file)
        row.caption = item.file;
    // Only the identifier uses the sanitized id; itemID keeps the original for lookups in the
    // store.
    row.identifier = std::string(item.openable ? "plivar.project.open." : "plivar.project.row.")
        + AutomationAccessibility::sanitize(item.id);
    row.hasParameters = !NavigationStore::dynamicRouteParameters(item).empty();
    row.isExpanded = store.expandedParameterizedRouteID() == item.id;
    const auto& pins = store.pinnedProjectItemIDs();
    row.isPinned = std::find(pins.begin(), pins.end(), item.id) != pins.end();
    row.isSelected = store.selectedProjectItemID() == item.id;
    // An openable route gets the pin button even when it has parameters, which are then offered
    // through its menu. A route that cannot be opened gets the parameters button instead, and
    // without parameters it has neither button nor menu.
    if (item.openable) {
        row.trailing = RouteRow::Trailing::pin;
        row.trailingSymbol = "pin";
        row.trailingTooltip = row.isPinned ? "Unpin route" : "Pin route";
        row.menu.push_back({"Open Route", "open"});
        row.menu.push_back({row.isPinned ? "Unpin Route" : "Pin Route", "pin"});
        if (row.hasParameters) {
            row.menu.push_back({"", ""});
            row.menu.push_back({row.isExpanded ? "Hide Parameters" : "Show Parameters", "parameters"});
        }
    } else if (row.hasParameters) {
        row.trailing = RouteRow::Trailing::parameters;
        row.trailingSymbol = row.isExpanded ? "slider.horizontal.3" : "slider.horizontal.below.rectangle";
        row.trailingTooltip = row.isExpanded ? "Hide parameters" : "Set route parameters";
        row.menu.push_back({row.isExpanded ? "Hide Parameters" : "Show Parameters", "parameters"});
    }
    return row;
}

SavedViewRow savedViewRow(const NavigationStore& store, const SavedProjectView& view)
{
    SavedViewRow row;
    row.view = view;
    row.identifier = "plivar.project.saved-view." + AutomationAccessibility::sanitize(view.id);
    row.isSelected = store.selectedSavedViewID() == view.id;
    row.isRenaming = store.editingSavedViewID() == view.id;
    const auto draft = store.savedViewTitleDrafts().find(view.id);
    // The presence of a draft decides, not its text: a field the user has cleared stays empty
    // instead of jumping back to the saved title.
    row.fieldText = draft != store.savedViewTitleDrafts().end() ? draft->second : view.title;
    row.menu = {
        {"Open", "open"},       {"Rename", "rename"},        {"Duplicate", "duplicate"}, {"", ""},
        {"Move Up", "move-up"}, {"Move Down", "move-down"}, {"", ""},                   {"Delete", "delete", true},
    };
    return row;
}

std::vector<Section> sections(const NavigationStore& store)
{
    std::vector<Section> result;
    result.push_back(Section {.kind = Section::Kind::scenarioLab});
    const auto viewRows = [&](const std::vector<SavedProjectView>& views) {
        std::vector<SavedViewRow> rows;
        for (const auto& view : views)
            rows.push_back(savedViewRow(store, view));
        return rows;
    };
    if (isSearching(store)) {
        if (const auto views = store.filteredSavedProjectViews(); !views.empty())
            result.push_back(Section {.kind = Section::Kind::matchingBookmarks, .header = "Matching Bookmarked Views",
                                      .views = viewRows(views)});
        // Added even when no route matches. A query that finds one bookmark and no route gives the
        // scenario lab, the matching bookmarks and an empty list of matching routes.
        result.push_back(Section {.kind = Section::Kind::matchingRoutes, .header = "Matching Routes",
                                  .items = store.flatFilteredProjectNavigatorItemPointers()});
        return result;
    }
    if (!store.savedProjectViews().empty())
        result.push_back(Section {.kind = Section::Kind::bookmarks, .header = "Bookmarked Views",
                                  .views = viewRows(store.savedProjectViews())});
    if (auto pinned = store.pinnedProjectItemPointers(); !pinned.empty())
        result.push_back(Section {.kind = Section::Kind::pinned, .header = "Pinned Routes", .items = std::move(pinned)});
    if (auto recent = store.recentProjectItemPointers(); !recent.empty())
        result.push_back(Section {.kind = Section::Kind::recent, .header = "Recent Routes", .items = std::move(recent)});
    // Without a query the filtered tree is the whole map.
    std::vector<const ProjectNavigatorItem*> roots;
    // Iterates by reference, so each stored address is that of the map's own item and not of a
    // loop copy.
    if (const auto& map = store.projectNavigator())
        for (const auto& item : map->items)
            roots.push_back(&item);
    // Unlike the bookmarks, pins and recents, the routes section is added even when it has no
    // items, and also when there is no map.
    result.push_back(Section {.kind = Section::Kind::routes, .header = "Routes", .items = std::move(roots)});
    return result;
}

bool canSaveCurrentView(const NavigationStore& store)
{
    // Only the root location without a selected item is refused. "/" alone gives false, "/" with a
    // selected item gives true, and "/about" gives true either way.
    return !(store.currentRouteLocation() == "/" && !store.selectedProjectItemID());
}

} // namespace plivar::ProjectNavigatorPresentation
