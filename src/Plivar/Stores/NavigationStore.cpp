/*
 * Holds the navigation state of a project: the route map with its search, pins and recent items,
 * the bookmarked views, the values filled into dynamic routes, and the design tokens with their
 * drafts. Changes to routes, views and parameters run inside `batch`, which compares the state
 * before and after and emits a signal for each part that differs; `updateTokens` and
 * `setManifestState` do the same for the design tokens. Search results and lookup tables point
 * into the current map, so `replaceProjectNavigator` drops them with it. Pins, views and presets
 * are written to the preferences after their batch, under the active project path.
 */
#include "Plivar/Stores/NavigationStore.hpp"

#include "Plivar/Canvas/RouteLocations.hpp"
#include "Plivar/Interfaces/PreferencesStoring.hpp"
#include "Plivar/Models/UserCharacters.hpp"
#include "Support/Identifiers.hpp"

#include <glib.h>

#include <algorithm>
#include <regex>
#include <set>
#include <utility>

namespace plivar {

namespace {

// Whole-text match; "$" ends only at the end of the text.
bool regexMatches(const char* pattern, const std::string& text)
{
    // The search may start anywhere in the text, so a pattern has to carry its own "^" and "$" to
    // cover all of it. A pattern that fails to compile counts as no match.
    return g_regex_match_simple(pattern, text.c_str(), G_REGEX_DOLLAR_ENDONLY, G_REGEX_MATCH_DEFAULT);
}

// Whether `text` could end its declaration or open another: a ";", a brace,
// a comment marker, a line break, a trailing backslash, or a parenthesis or
// quote left open. Such a value is refused whatever its kind.
bool escapesItsDeclaration(const std::string& text)
{
    // These are looked for as UTF-8 byte sequences over the whole text, quoted parts included, so
    // a font name with a ";" between quotes is refused as well.
    for (const char* forbidden : {";", "{", "}", "/*", "*/", "\n", "\r", "\f", "\v", "\u0085", "\u2028", "\u2029"})
        if (text.find(forbidden) != std::string::npos)
            return true;
    if (!text.empty() && text.back() == '\\')
        return true;
    // One pass tracks the open quote and the parenthesis depth: "clamp(1px, 2vw, 3px)" goes to
    // depth 1 and back to 0 and passes, while "clamp(1px" ends at 1 and is refused.
    int depth = 0;
    char quote = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        if (c == '\\') {
            // The character after a backslash is skipped, so an escaped quote neither opens nor
            // closes a string and an escaped parenthesis is not counted.
            ++index;
            continue;
        }
        // Inside a string only the same kind of quote matters; parentheses and the other quote
        // there are plain text.
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            // The closing branch below decrements as part of its condition. Dropping under zero
            // ends the scan at once, so ")(" is refused although its counts balance.
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return true;
        }
    }
    return quote != 0 || depth != 0;
}

// The hint shown when a value of this kind is refused. The empty text at the end is reached only
// by a value that no case names, so a new kind needs its own case here.
std::string kindMessage(DesignTokenKind kind)
{
    switch (kind) {
    case DesignTokenKind::color:
        return "Use a hex, rgb(), hsl(), or oklch() color value.";
    case DesignTokenKind::fontFamily:
        return "Font stacks cannot include semicolons.";
    case DesignTokenKind::fontSize:
        return "Use a CSS length like 14px, 0.875rem, or clamp(...).";
    case DesignTokenKind::radius:
        return "Use a CSS length like 12px or 0.75rem.";
    case DesignTokenKind::spacing:
        return "Use a CSS length like 8px, 0.5rem, or clamp(...).";
    }
    return {};
}

// Lowercases by Unicode rules rather than byte by byte, so the result may differ in length from
// the input. Both the search query and the searched texts pass through here, which is what makes
// the search ignore case. The GLib buffer is owned here and has to be freed after the copy.
std::string lowercased(const std::string& text)
{
    gchar* lower = g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size()));
    std::string result(lower ? lower : "");
    g_free(lower);
    return result;
}

// `query` must already be lowercased, since only the text is converted here. A missing text never
// matches; an empty query matches every text that is present, so callers deal with an empty query
// first.
bool contains(const std::optional<std::string>& text, const std::string& query)
{
    return text && lowercased(*text).find(query) != std::string::npos;
}

// Parents come before their children. Each copy keeps its own `children`, so a nested item appears
// both as an entry and inside the entries above it.
void collectFlattened(const std::vector<ProjectNavigatorItem>& items, std::vector<ProjectNavigatorItem>& out)
{
    for (const auto& item : items) {
        out.push_back(item);
        collectFlattened(item.children, out);
    }
}

// The pointers lead into `items` itself and hold only while that tree stays alive and unmodified.
// `emplace` keeps the first entry, so of two items with one id the one met first, parent before
// child, is found.
void collectTable(const std::vector<ProjectNavigatorItem>& items,
                  std::unordered_map<std::string, const ProjectNavigatorItem*>& out)
{
    for (const auto& item : items) {
        out.emplace(item.id, &item);
        collectTable(item.children, out);
    }
}

// Lists an item and everything below it, parent first, without testing anything; it serves the
// case where a match higher up brings its whole subtree along.
void collectPointers(const ProjectNavigatorItem& item, std::vector<const ProjectNavigatorItem*>& out)
{
    out.push_back(&item);
    for (const auto& child : item.children)
        collectPointers(child, out);
}

// Deep copies, children included, which stay usable after the map they were taken from is
// replaced.
std::vector<ProjectNavigatorItem> copiesOf(const std::vector<const ProjectNavigatorItem*>& items)
{
    std::vector<ProjectNavigatorItem> copies;
    copies.reserve(items.size());
    for (const auto* item : items)
        copies.push_back(*item);
    return copies;
}

// An item that cannot be opened is left out, but its children are still visited, so pages inside a
// plain folder are found.
void collectOpenable(const std::vector<ProjectNavigatorItem>& items, std::vector<const ProjectNavigatorItem*>& out)
{
    for (const auto& item : items) {
        if (item.openable)
            out.push_back(&item);
        collectOpenable(item.children, out);
    }
}

// Prunes the tree to a query. An item that matches itself is kept with its entire subtree, even
// children that do not match; otherwise it survives only as the path to matching descendants, and
// with none of those it yields nothing.
std::optional<ProjectNavigatorItem> filtered(const ProjectNavigatorItem& item, const std::string& query)
{
    const bool matches = contains(item.title, query) || contains(item.kind, query) || contains(item.file, query)
        || contains(item.urlPath, query) || contains(item.reason, query);
    if (matches)
        return item;
    std::vector<ProjectNavigatorItem> children;
    for (const auto& child : item.children)
        if (auto kept = filtered(child, query))
            children.push_back(std::move(*kept));
    if (children.empty())
        return std::nullopt;
    // Works on a copy, so the map keeps its full list of children while the result carries just
    // the kept ones.
    ProjectNavigatorItem reduced = item;
    reduced.children = std::move(children);
    return reduced;
}

// The word with its first character upper-cased (full Unicode, no locale).
std::string capitalized(const std::string& word)
{
    // `g_utf8_get_char` needs valid UTF-8, so an invalid word is handed back unchanged, as is an
    // empty one.
    if (word.empty() || !g_utf8_validate(word.c_str(), static_cast<gssize>(word.size()), nullptr))
        return word;
    const gunichar first = g_utf8_get_char(word.c_str());
    const char* rest = g_utf8_next_char(word.c_str());
    // Eight bytes are enough: `g_unichar_to_utf8` writes at most six and adds no terminator, which
    // is why its length is used below.
    gchar buffer[8] = {};
    const gint length = g_unichar_to_utf8(g_unichar_toupper(first), buffer);
    return std::string(buffer, static_cast<std::size_t>(length)) + rest;
}

// Splits at the separator and drops empty pieces, so leading, trailing and doubled separators have
// no effect: "/a//b/" split at "/" gives "a" and "b".
std::vector<std::string> nonEmptyPieces(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // After a final separator `start` equals the size; `substr` still accepts that position and
    // returns an empty piece, which is dropped.
    while (start <= text.size()) {
        const auto end = text.find(separator, start);
        const auto piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

// "Home" becomes "Home Copy", and a title already ending in " Copy" gets a number, so "Home Copy"
// becomes "Home Copy 2". A title of nothing but whitespace gives `blank`.
std::string copyTitle(const std::string& title, const char* blank)
{
    const auto trimmed = trimmedWhitespaceAndNewlines(title);
    if (trimmed.empty())
        return blank;
    if (trimmed.ends_with(" Copy"))
        return trimmed + " 2";
    return trimmed + " Copy";
}

} // namespace

// `projectNavigator_` starts as a pointer to an empty optional, not as a null pointer, so code may
// dereference it before a map has been loaded. `preferences` is dereferenced without a check as
// soon as a project directory is set, so it must not be null.
NavigationStore::NavigationStore(std::shared_ptr<PreferencesStoring> preferences)
    : preferences_(std::move(preferences))
    , projectNavigator_(std::make_shared<const std::optional<ProjectNavigatorManifest>>())
{
}

// Runs a change on the three observed states and emits a signal for each one that ends up
// different. A change that restores the old values therefore stays silent, and several edits in
// one batch give one signal per state. The states are copied for the comparison, so related edits
// belong in one batch.
template <class Change>
void NavigationStore::batch(Change&& change)
{
    // An operation made of others tells its readers once, at its end.
    if (batchDepth_ > 0) {
        // The outermost call holds the snapshots and does the comparing, so a nested one only
        // applies its change.
        change();
        return;
    }
    ++batchDepth_;
    const RouteState routes = routes_;
    const SavedViewState savedViews = savedViews_;
    const ParameterState parameters = parameters_;
    change();
    // The depth returns to zero before any signal goes out, so a handler that changes the store
    // again opens a batch of its own and its changes are announced too.
    --batchDepth_;
    // The map is not part of `RouteState`, so its replacement is carried by this flag. It is
    // cleared before emitting; otherwise a batch started by a handler would announce the same
    // replacement again.
    const bool mapReplaced = std::exchange(mapReplaced_, false);
    if (!(routes == routes_) || mapReplaced)
        routesChanged.emit();
    if (!(savedViews == savedViews_))
        savedViewsChanged.emit();
    if (!(parameters == parameters_))
        routeParametersChanged.emit();
}

// -- Project and preview ---------------------------------------------------------------

void NavigationStore::setProjectContext(const std::optional<std::string>& projectDir)
{
    // The stored lists are read before the batch, so the path and its lists change together and
    // readers never see the new project with the old pins. Without a directory all three lists
    // become empty.
    std::vector<std::string> pins;
    std::vector<SavedProjectView> views;
    PreferencesStoring::RoutePresetsByItemID presets;
    if (projectDir) {
        pins = preferences_->loadPinnedProjectItemIDs(*projectDir);
        views = preferences_->loadSavedProjectViews(*projectDir);
        presets = preferences_->loadParameterizedRoutePresets(*projectDir);
    }
    batch([&] {
        routes_.activeProjectContextPath = projectDir;
        routes_.pinnedProjectItemIDs = std::move(pins);
        savedViews_.views = std::move(views);
        parameters_.presets = std::move(presets);
        // Has to follow the assignment of the views, because the match is searched in the list
        // just loaded.
        savedViews_.selectedID = matchingSavedViewID(routes_.currentRouteLocation);
    });
}

// Empties the state in memory only: none of the save methods is called, so the stored pins, views
// and presets of the project remain. The manifest and the tokens have their own signals and so are
// reset outside the batch.
void NavigationStore::clear()
{
    batch([&] {
        replaceProjectNavigator(std::nullopt);
        routes_ = RouteState {};
        savedViews_ = SavedViewState {};
        parameters_ = ParameterState {};
    });
    setManifestState(std::nullopt, {});
    updateTokens([](TokenState& tokens) {
        tokens.drafts.clear();
        tokens.saveStates.clear();
    });
}

// Derives the path and the location from the preview address, then follows the page in the map and
// in the bookmarks. Both matches use the values assigned just before, so the assignments have to
// stay first.
void NavigationStore::setCurrentPreviewURL(const std::optional<std::string>& url)
{
    batch([&] {
        routes_.currentPreviewURL = url;
        routes_.currentRoutePath = RouteLocations::normalizeRoutePath(url ? RouteLocations::decodedPath(*url) : std::nullopt);
        routes_.currentRouteLocation = RouteLocations::relativeRouteLocation(url);
        // Without a map the selected item stays as it was. With one, an address that matches no
        // openable item clears the selection, and one that matches also moves to the front of the
        // recent items.
        if (projectNavigator()) {
            routes_.selectedProjectItemID = matchingProjectItemID(routes_.currentRoutePath, projectNavigator()->items);
            if (routes_.selectedProjectItemID)
                recordRecentProjectItem(*routes_.selectedProjectItemID);
        }
        savedViews_.selectedID = matchingSavedViewID(routes_.currentRouteLocation);
    });
}

// -- Route map -----------------------------------------------------------------------

void NavigationStore::beginProjectNavigatorLoad()
{
    batch([&] { routes_.projectNavigatorState = {LoadState::Phase::loading, {}}; });
}

// Only the load state changes; a map loaded earlier stays in place and usable, just as it does
// while a new load is running.
void NavigationStore::failProjectNavigatorLoad(std::string message)
{
    batch([&] { routes_.projectNavigatorState = LoadState::failed(std::move(message)); });
}

// Installs a freshly loaded map and fits the selection and the recent items to it. The map must be
// replaced first, because both lookups below read the new one.
void NavigationStore::setProjectNavigator(ProjectNavigatorManifest manifest)
{
    batch([&] {
        replaceProjectNavigator(std::move(manifest));
        routes_.projectNavigatorState = {LoadState::Phase::loaded, {}};
        routes_.selectedProjectItemID = matchingProjectItemID(routes_.currentRoutePath, projectNavigator()->items);
        std::vector<std::string> recents;
        // Recent ids that the new map lacks, or that can no longer be opened, are dropped here for
        // good. Pinned ids are not pruned; they are merely skipped when read, so a pin works again
        // once its item returns.
        for (const auto* item : recentProjectItemPointers())
            recents.push_back(item->id);
        routes_.recentProjectItemIDs = std::move(recents);
    });
}

// Swaps the map and must run inside `batch`, which turns `mapReplaced_` into a signal. An equal
// map is ignored, so the existing item pointers and caches stay valid and readers are not
// disturbed.
void NavigationStore::replaceProjectNavigator(std::optional<ProjectNavigatorManifest> manifest)
{
    if (manifest == *projectNavigator_)
        return;
    projectNavigator_ = std::make_shared<const std::optional<ProjectNavigatorManifest>>(std::move(manifest));
    ++projectNavigatorRevision_;
    // These three caches hold addresses inside the previous map. Kept any longer they would
    // dangle, or match a new item that happens to sit at an old address.
    itemTable_.clear();
    searchTexts_.clear();
    flatResults_.reset();
    mapReplaced_ = true;
}

// The returned pointer leads to the item but shares ownership of the whole map, so the item
// outlives a later replacement. `item` must therefore belong to the current map; for any other
// item the wrong object would be kept alive.
std::shared_ptr<const ProjectNavigatorItem> NavigationStore::retainedProjectNavigatorItem(
    const ProjectNavigatorItem& item) const
{
    return std::shared_ptr<const ProjectNavigatorItem>(projectNavigator_, &item);
}

void NavigationStore::setProjectNavigatorSearchText(const std::string& text)
{
    batch([&] { routes_.searchText = text; });
}

void NavigationStore::setSelectedProjectItemID(const std::optional<std::string>& itemID)
{
    batch([&] { routes_.selectedProjectItemID = itemID; });
}

// The form every search here compares with: trimmed and lowercased. Search text of only spaces
// counts as no search.
std::string NavigationStore::searchQuery() const
{
    return lowercased(trimmedWhitespaceAndNewlines(routes_.searchText));
}

// The tree form of the search. An empty query returns the full tree, unlike the flat form below,
// which is then empty.
std::vector<ProjectNavigatorItem> NavigationStore::filteredProjectNavigatorItems() const
{
    if (!projectNavigator())
        return {};
    const auto query = searchQuery();
    if (query.empty())
        return projectNavigator()->items;
    std::vector<ProjectNavigatorItem> result;
    for (const auto& item : projectNavigator()->items)
        if (auto kept = filtered(item, query))
            result.push_back(std::move(*kept));
    return result;
}

std::vector<ProjectNavigatorItem> NavigationStore::flatFilteredProjectNavigatorItems() const
{
    return copiesOf(flatFilteredProjectNavigatorItemPointers());
}

// The result is cached for one query, so repeated reads while drawing a list cost no new search.
// The reference and its pointers hold until a call with a different query or until the map is
// replaced; use the copying variant to keep results longer.
const std::vector<const ProjectNavigatorItem*>& NavigationStore::flatFilteredProjectNavigatorItemPointers() const
{
    auto query = searchQuery();
    if (flatResults_ && flatResults_->first == query)
        return flatResults_->second;
    std::vector<const ProjectNavigatorItem*> items;
    if (projectNavigator() && !query.empty()) {
        for (const auto& item : projectNavigator()->items)
            appendFiltered(item, query, items);
        // Stable: equal items keep the tree's order.
        std::stable_sort(items.begin(), items.end(), [](const ProjectNavigatorItem* a, const ProjectNavigatorItem* b) {
            return precedesInSearchResults(*a, *b);
        });
    }
    // Empty results are stored as well, so a query without matches, or one made without a map, is
    // not searched again.
    flatResults_.emplace(std::move(query), std::move(items));
    return flatResults_->second;
}

// The flat list is empty by design when there is no query, so that case has to be answered from
// the map itself.
bool NavigationStore::hasFilteredProjectNavigatorItems() const
{
    if (!projectNavigator())
        return false;
    if (searchQuery().empty())
        return !projectNavigator()->items.empty();
    return !flatFilteredProjectNavigatorItemPointers().empty();
}

// Tests the same five fields as `filtered`, but keeps the lowercased texts per item, so typing
// another letter does not convert the whole map again. The key is the item's address, which is
// sound only because `replaceProjectNavigator` clears this cache.
bool NavigationStore::itemMatches(const ProjectNavigatorItem& item, const std::string& query) const
{
    auto found = searchTexts_.find(&item);
    if (found == searchTexts_.end()) {
        std::vector<std::string> texts {lowercased(item.title), lowercased(item.kind)};
        for (const auto* text : {&item.file, &item.urlPath, &item.reason})
            if (*text)
                texts.push_back(lowercased(**text));
        found = searchTexts_.emplace(&item, std::move(texts)).first;
    }
    return std::any_of(found->second.begin(), found->second.end(),
                       [&](const std::string& text) { return text.find(query) != std::string::npos; });
}

// The flat form of `filtered`: a matching item with every item below it, or
// an item that leads to a match followed by what it leads to.
bool NavigationStore::appendFiltered(const ProjectNavigatorItem& item, const std::string& query,
                                     std::vector<const ProjectNavigatorItem*>& out) const
{
    if (itemMatches(item, query)) {
        collectPointers(item, out);
        return true;
    }
    // The item is added before its children are known to match, so that it precedes them, and is
    // taken back if none does. For a folder "Docs" with a matching page "Intro" the list gains
    // "Docs" and "Intro"; without that match it shrinks back to `mark`.
    const auto mark = out.size();
    out.push_back(&item);
    bool leads = false;
    for (const auto& child : item.children)
        leads = appendFiltered(child, query, out) || leads;
    if (!leads)
        out.resize(mark);
    return leads;
}

// Orders results by openable items first, then by path, then by title. Paths compare byte by byte
// and a missing one counts as empty, so it sorts ahead of the others in its group. Titles ignore
// case and follow the collation of the current locale.
bool NavigationStore::precedesInSearchResults(const ProjectNavigatorItem& a, const ProjectNavigatorItem& b)
{
    if (a.openable != b.openable)
        return a.openable;
    const auto& pathA = a.urlPath ? *a.urlPath : std::string();
    const auto& pathB = b.urlPath ? *b.urlPath : std::string();
    if (pathA != pathB)
        return pathA < pathB;
    gchar* foldedA = g_utf8_casefold(a.title.c_str(), -1);
    gchar* foldedB = g_utf8_casefold(b.title.c_str(), -1);
    const bool before = g_utf8_collate(foldedA, foldedB) < 0;
    g_free(foldedA);
    g_free(foldedB);
    return before;
}

std::vector<ProjectNavigatorItem> NavigationStore::flattenedProjectNavigatorItems(
    const std::vector<ProjectNavigatorItem>& items)
{
    std::vector<ProjectNavigatorItem> flat;
    collectFlattened(items, flat);
    return flat;
}

// Built on first use and emptied when the map changes. An empty table doubles as the sign that it
// is not built, which for a map without items merely repeats a collection that finds nothing.
const std::unordered_map<std::string, const ProjectNavigatorItem*>& NavigationStore::itemTable() const
{
    if (itemTable_.empty() && projectNavigator())
        collectTable(projectNavigator()->items, itemTable_);
    return itemTable_;
}

// Turns ids into items of the current map in the order of the ids, skipping those that are unknown
// or cannot be opened. The result may thus be shorter than the list, so positions in the two do
// not correspond.
std::vector<const ProjectNavigatorItem*> NavigationStore::existingOpenableItems(const std::vector<std::string>& ids) const
{
    std::vector<const ProjectNavigatorItem*> items;
    if (!projectNavigator())
        return items;
    const auto& table = itemTable();
    for (const auto& id : ids) {
        const auto found = table.find(id);
        if (found != table.end() && found->second->openable)
            items.push_back(found->second);
    }
    return items;
}

std::vector<const ProjectNavigatorItem*> NavigationStore::recentProjectItemPointers() const
{
    return existingOpenableItems(routes_.recentProjectItemIDs);
}

std::vector<const ProjectNavigatorItem*> NavigationStore::pinnedProjectItemPointers() const
{
    return existingOpenableItems(routes_.pinnedProjectItemIDs);
}

// A copy that survives a change of the map; the pointer variant is cheaper but ends with it.
std::vector<ProjectNavigatorItem> NavigationStore::recentProjectItems() const
{
    return copiesOf(recentProjectItemPointers());
}

std::vector<ProjectNavigatorItem> NavigationStore::pinnedProjectItems() const
{
    return copiesOf(pinnedProjectItemPointers());
}

// Depth first with each parent ahead of its children, so when several openable items share a path
// the first in tree order wins. The items' paths are normalized here, while `routePath` has to
// arrive normalized.
std::optional<std::string> NavigationStore::matchingProjectItemID(const std::string& routePath,
                                                                  const std::vector<ProjectNavigatorItem>& items)
{
    for (const auto& item : items) {
        if (item.openable && RouteLocations::normalizeRoutePath(item.urlPath) == routePath)
            return item.id;
        if (auto found = matchingProjectItemID(routePath, item.children))
            return found;
    }
    return std::nullopt;
}

// Keeps the list free of duplicates with the latest first: recording "c" in a, b, c gives c, a, b.
// Removing the old entry before inserting means that a revisit never pushes another item off the
// end.
void NavigationStore::recordRecentProjectItem(const std::string& itemID)
{
    batch([&] {
        auto& recents = routes_.recentProjectItemIDs;
        std::erase(recents, itemID);
        recents.insert(recents.begin(), itemID);
        if (recents.size() > maxRecentProjectRoutes)
            recents.resize(maxRecentProjectRoutes);
    });
}

// An item that cannot be opened is ignored, as pins are read back through `existingOpenableItems`,
// which would skip it. A new pin goes to the front.
void NavigationStore::togglePinnedProjectItem(const ProjectNavigatorItem& item)
{
    if (!item.openable)
        return;
    batch([&] {
        auto& pins = routes_.pinnedProjectItemIDs;
        if (std::find(pins.begin(), pins.end(), item.id) != pins.end())
            std::erase(pins, item.id);
        else
            pins.insert(pins.begin(), item.id);
    });
    // Runs after the batch, so the signal has already been sent when the pins are written.
    persistPinnedProjectItemIDs();
}

// Lists the paths worth loading ahead, most likely first: pins, bookmarked views, recent items,
// then the remaining openable items in tree order. `excluded` is compared with normalized paths,
// so it must be normalized itself.
std::vector<std::string> NavigationStore::prioritizedProjectRoutePrefetchPaths(const std::string& excluded) const
{
    std::vector<std::string> paths;
    if (!projectNavigator())
        return paths;
    std::vector<const ProjectNavigatorItem*> openable;
    collectOpenable(projectNavigator()->items, openable);
    // Holds only openable items that have a path; a pinned or recent id without an entry here is
    // passed over.
    std::map<std::string, std::string> pathByID;
    for (const auto* item : openable)
        if (item->urlPath)
            pathByID.emplace(item->id, RouteLocations::normalizeRoutePath(item->urlPath));
    std::set<std::string> taken;
    const auto add = [&](const std::string& candidate) {
        auto path = RouteLocations::normalizeRoutePath(candidate);
        // The first source to name a path decides its place, and later ones are dropped, so a page
        // both pinned and recent appears once, among the pins.
        if (path == excluded || !taken.insert(path).second)
            return;
        paths.push_back(std::move(path));
    };
    const auto addIDs = [&](const std::vector<std::string>& ids) {
        for (const auto& id : ids)
            if (const auto found = pathByID.find(id); found != pathByID.end())
                add(found->second);
    };
    addIDs(routes_.pinnedProjectItemIDs);
    // A bookmark contributes its decoded path; when that cannot be obtained, the stored location
    // is used as it is.
    for (const auto& view : savedViews_.views)
        add(RouteLocations::decodedPath(view.relativeURL).value_or(view.relativeURL));
    addIDs(routes_.recentProjectItemIDs);
    for (const auto* item : openable)
        if (item->urlPath)
            add(*item->urlPath);
    return paths;
}

// -- Bookmarked views ---------------------------------------------------------------------

std::optional<std::string> NavigationStore::matchingSavedViewID(const std::vector<SavedProjectView>& views,
                                                                const std::string& location) const
{
    // Both sides are normalized, so a bookmark stored with escapes still matches the location of
    // the page it opens. The first match in list order wins.
    const auto wanted = RouteLocations::normalizedRouteLocation(location);
    for (const auto& view : views)
        if (RouteLocations::normalizedRouteLocation(view.relativeURL) == wanted)
            return view.id;
    return std::nullopt;
}

std::optional<std::string> NavigationStore::matchingSavedViewID(const std::string& location) const
{
    return matchingSavedViewID(savedViews_.views, location);
}

// Bookmarks the current page, or renames and moves up the bookmark it already has, so saving a
// page twice adds no second entry. The root is refused while no item is selected. A blank title is
// replaced by one made from the location.
std::optional<SavedProjectView> NavigationStore::saveCurrentPreviewAsView(const std::optional<std::string>& title)
{
    if (routes_.currentRouteLocation == "/" && !routes_.selectedProjectItemID)
        return std::nullopt;
    const auto trimmedTitle = title ? trimmedWhitespaceAndNewlines(*title) : std::string();
    const auto chosenTitle = trimmedTitle.empty() ? defaultSavedViewTitle(routes_.currentRouteLocation) : trimmedTitle;
    std::optional<SavedProjectView> saved;
    batch([&] {
        auto& views = savedViews_.views;
        const auto existing = std::find_if(views.begin(), views.end(), [&](const SavedProjectView& view) {
            return RouteLocations::normalizedRouteLocation(view.relativeURL) == routes_.currentRouteLocation;
        });
        if (existing != views.end()) {
            // The view is copied before `erase`, which would otherwise destroy it. It keeps its
            // id, stored address and creation time; only title and position change.
            SavedProjectView view = *existing;
            view.title = chosenTitle;
            views.erase(existing);
            views.insert(views.begin(), view);
            saved = view;
        } else {
            // The address as the preview carries it, escapes kept, so the
            // bookmark reopens exactly this page.
            const auto written = routes_.currentPreviewURL
                ? RouteLocations::encodedRouteLocation(*routes_.currentPreviewURL)
                : std::nullopt;
            SavedProjectView view {
                .id = randomUUID(),
                .title = chosenTitle,
                .relativeURL = written.value_or(routes_.currentRouteLocation),
                .createdAt = secondsSinceReferenceDate(),
            };
            views.insert(views.begin(), view);
            // New views enter at the front, so a full list loses its last one.
            if (views.size() > maxSavedProjectViews)
                views.resize(maxSavedProjectViews);
            saved = view;
        }
        savedViews_.selectedID = saved->id;
    });
    persistSavedProjectViews();
    return saved;
}

std::vector<SavedProjectView> NavigationStore::filteredSavedProjectViews() const
{
    const auto query = searchQuery();
    if (query.empty())
        return savedViews_.views;
    std::vector<SavedProjectView> views;
    for (const auto& view : savedViews_.views)
        // The location as stored keeps its escapes; what a person types
        // matches the decoded form too.
        if (contains(view.title, query) || contains(view.relativeURL, query)
            || contains(RouteLocations::normalizedRouteLocation(view.relativeURL), query))
            views.push_back(view);
    return views;
}

// Views are matched by id, so an outdated copy of the view works too. Any open rename of it ends
// along with it, and the selection moves to another bookmark of the current page if there is one.
void NavigationStore::deleteSavedView(const SavedProjectView& view)
{
    batch([&] {
        std::erase_if(savedViews_.views, [&](const SavedProjectView& saved) { return saved.id == view.id; });
        if (savedViews_.selectedID == view.id)
            savedViews_.selectedID = matchingSavedViewID(routes_.currentRouteLocation);
        if (savedViews_.editingID == view.id)
            savedViews_.editingID.reset();
        savedViews_.titleDrafts.erase(view.id);
    });
    persistSavedProjectViews();
}

// Places the copy directly behind its original and selects it. In a full list, a copy made further
// up pushes the last view out; a view that is no longer in the list yields nothing. Title and
// address come from `view` as passed, not from the stored entry.
std::optional<SavedProjectView> NavigationStore::duplicateSavedView(const SavedProjectView& view)
{
    auto& views = savedViews_.views;
    const auto original = std::find_if(views.begin(), views.end(),
                                       [&](const SavedProjectView& saved) { return saved.id == view.id; });
    // A copy after the last of a full list would fall off at once.
    if (original == views.end() || std::size_t(original - views.begin()) + 1 >= maxSavedProjectViews)
        return std::nullopt;
    const SavedProjectView copy {
        .id = randomUUID(),
        .title = duplicateSavedViewTitle(view.title),
        .relativeURL = view.relativeURL,
        .createdAt = secondsSinceReferenceDate(),
    };
    // Kept as an index because inserting into the vector invalidates `original`.
    const auto position = original - views.begin() + 1;
    batch([&] {
        views.insert(views.begin() + position, copy);
        if (views.size() > maxSavedProjectViews)
            views.resize(maxSavedProjectViews);
        savedViews_.selectedID = copy.id;
    });
    persistSavedProjectViews();
    return copy;
}

// The draft starts from the current title, replacing any draft left from an earlier edit of this
// view.
void NavigationStore::beginEditingSavedView(const SavedProjectView& view)
{
    batch([&] {
        savedViews_.editingID = view.id;
        savedViews_.titleDrafts[view.id] = view.title;
    });
}

void NavigationStore::setSavedViewDraftTitle(const std::string& title, const SavedProjectView& view)
{
    batch([&] { savedViews_.titleDrafts[view.id] = title; });
}

// Takes the trimmed draft, or the title of `view` when no draft exists. A blank title, or a view
// deleted in the meantime, ends the edit without saving.
void NavigationStore::commitSavedViewRename(const SavedProjectView& view)
{
    const auto draft = savedViews_.titleDrafts.find(view.id);
    const auto title = trimmedWhitespaceAndNewlines(draft != savedViews_.titleDrafts.end() ? draft->second : view.title);
    auto& views = savedViews_.views;
    const auto saved = std::find_if(views.begin(), views.end(),
                                    [&](const SavedProjectView& candidate) { return candidate.id == view.id; });
    if (title.empty() || saved == views.end()) {
        cancelSavedViewRename(view);
        return;
    }
    // `saved` stays valid inside the batch, which copies the state for comparison but does not
    // alter the list.
    batch([&] {
        saved->title = title;
        savedViews_.editingID.reset();
        savedViews_.titleDrafts.erase(view.id);
    });
    persistSavedProjectViews();
}

// Closes the editor only if it belongs to this view, so cancelling one rename does not interrupt
// another; the draft goes in either case.
void NavigationStore::cancelSavedViewRename(const SavedProjectView& view)
{
    batch([&] {
        if (savedViews_.editingID == view.id)
            savedViews_.editingID.reset();
        savedViews_.titleDrafts.erase(view.id);
    });
}

// Swaps the view with its neighbour. Moving the first up or the last down does nothing, and that
// check also keeps `index - 1` from wrapping around at zero.
void NavigationStore::moveSavedView(const SavedProjectView& view, MoveDirection direction)
{
    auto& views = savedViews_.views;
    const auto found = std::find_if(views.begin(), views.end(),
                                    [&](const SavedProjectView& candidate) { return candidate.id == view.id; });
    if (found == views.end())
        return;
    const auto index = std::size_t(found - views.begin());
    if ((direction == MoveDirection::up && index == 0) || (direction == MoveDirection::down && index + 1 >= views.size()))
        return;
    const auto target = direction == MoveDirection::up ? index - 1 : index + 1;
    batch([&] { std::swap(views[index], views[target]); });
    persistSavedProjectViews();
}

void NavigationStore::setSelectedSavedViewID(const std::optional<std::string>& viewID)
{
    batch([&] { savedViews_.selectedID = viewID; });
}

// -- Dynamic routes ------------------------------------------------------------------------

std::vector<NavigationStore::DynamicRouteParameter> NavigationStore::dynamicRouteParameters(
    const std::string& routeTemplate)
{
    // Finds the bracketed parts of a route from left to right. In "/users/[id]" the id is "[id]"
    // and the name "id"; in "/docs/[[...slug]]" the id is "[[...slug]]", the name "slug", and the
    // dots make it a catch-all. A part that occurs twice is listed twice.
    std::vector<DynamicRouteParameter> parameters;
    // Compiled once on first use and kept for the life of the process.
    static GRegex* const pattern = g_regex_new(R"(\[\[?(\.\.\.)?([^\]]+)\]?\])", G_REGEX_OPTIMIZE,
                                               G_REGEX_MATCH_DEFAULT, nullptr);
    if (!pattern)
        return parameters;
    GMatchInfo* match = nullptr;
    g_regex_match(pattern, routeTemplate.c_str(), G_REGEX_MATCH_DEFAULT, &match);
    while (g_match_info_matches(match)) {
        gint start = -1;
        gint end = -1;
        g_match_info_fetch_pos(match, 0, &start, &end);
        DynamicRouteParameter parameter;
        // The match positions are byte offsets, as `substr` expects, so names outside ASCII are
        // cut correctly.
        parameter.id = routeTemplate.substr(std::size_t(start), std::size_t(end - start));
        parameter.placeholder = parameter.id;
        gint catchAllStart = -1;
        gint catchAllEnd = -1;
        // An absent group still counts as fetched but reports -1 as its start, so the position has
        // to be checked as well.
        parameter.isCatchAll = g_match_info_fetch_pos(match, 1, &catchAllStart, &catchAllEnd) && catchAllStart >= 0;
        gint nameStart = -1;
        gint nameEnd = -1;
        g_match_info_fetch_pos(match, 2, &nameStart, &nameEnd);
        parameter.name = routeTemplate.substr(std::size_t(nameStart), std::size_t(nameEnd - nameStart));
        parameters.push_back(std::move(parameter));
        g_match_info_next(match, nullptr);
    }
    // The match info has to be freed even when nothing matched.
    g_match_info_free(match);
    return parameters;
}

std::vector<NavigationStore::DynamicRouteParameter> NavigationStore::dynamicRouteParameters(
    const ProjectNavigatorItem& item)
{
    return item.urlPath ? dynamicRouteParameters(*item.urlPath) : std::vector<DynamicRouteParameter> {};
}

// Only the doubly bracketed catch-all may stay empty: "[[...slug]]" is optional, "[...slug]" is
// not.
bool NavigationStore::DynamicRouteParameter::isOptional() const
{
    return isCatchAll && id.starts_with("[[") && id.ends_with("]]");
}

// Fills the values into the route, each looked up by the parameter's id with a missing draft
// counting as blank. A blank value for a parameter that is not optional makes the whole route
// unresolved, so a partly filled path is never returned.
std::optional<std::string> NavigationStore::resolveParameterizedRoute(
    const std::string& routeTemplate, const std::vector<DynamicRouteParameter>& parameters,
    const std::map<std::string, std::string>& drafts)
{
    std::string result = routeTemplate;
    for (const auto& parameter : parameters) {
        const auto draft = drafts.find(parameter.id);
        const auto value = trimmedWhitespaceAndNewlines(draft != drafts.end() ? draft->second : std::string());
        std::string encoded;
        if (parameter.isCatchAll) {
            // Each piece is encoded separately so that the "/" between them remains a separator.
            // Empty pieces vanish: "a//b/" becomes "a/b".
            for (const auto& piece : nonEmptyPieces(value, '/'))
                encoded += (encoded.empty() ? "" : "/") + RouteLocations::percentEncodedPathSegment(piece);
        } else {
            encoded = RouteLocations::percentEncodedPathSegment(value);
        }
        if (encoded.empty() && !parameter.isOptional())
            return std::nullopt;
        // The search resumes behind the inserted text, so a value is not itself searched for the
        // same placeholder, and a placeholder that occurs twice is replaced in both places.
        for (auto at = result.find(parameter.placeholder); at != std::string::npos;
             at = result.find(parameter.placeholder, at + encoded.size())) {
            // Left empty, an optional catch-all takes its "/" with it: the
            // route '/docs/[[...slug]]' without a value is '/docs'.
            if (encoded.empty() && at > 0 && result[at - 1] == '/') {
                // In '/docs/[[...slug]]' the placeholder is found at 6 and is 11 long; stepping
                // back to 5 and erasing 12 leaves '/docs'.
                --at;
                result.erase(at, parameter.placeholder.size() + 1);
            } else {
                result.replace(at, parameter.placeholder.size(), encoded);
            }
        }
    }
    // '/[[...slug]]' left empty is the root.
    if (result.empty() && !parameters.empty())
        result = "/";
    return result;
}

void NavigationStore::initializeParameterizedRouteDraftsIfNeeded(ParameterState& state,
                                                                 const ProjectNavigatorItem& item) const
{
    // Existing drafts are left alone, so opening the editor again does not wipe what was typed.
    if (state.drafts.contains(item.id))
        return;
    auto& drafts = state.drafts[item.id];
    // A token named twice gets one value, used for both.
    for (const auto& parameter : dynamicRouteParameters(item))
        drafts.emplace(parameter.id, "");
}

// Opening one item's editor closes another's, as there is a single `expandedID`. The `return`
// below leaves only the lambda, so the batch still compares and announces the closing. Drafts
// survive it.
void NavigationStore::toggleParameterEditor(const ProjectNavigatorItem& item)
{
    batch([&] {
        if (parameters_.expandedID == item.id) {
            parameters_.expandedID.reset();
            return;
        }
        parameters_.expandedID = item.id;
        initializeParameterizedRouteDraftsIfNeeded(parameters_, item);
    });
}

void NavigationStore::setExpandedParameterizedRouteID(const std::optional<std::string>& itemID)
{
    batch([&] { parameters_.expandedID = itemID; });
}

// The drafts are set up first so that the item's other parameters get their blank entries too.
// Were only this value stored, the later check would take the item as initialized and skip them.
void NavigationStore::setParameterizedRouteDraft(const std::string& value, const ProjectNavigatorItem& item,
                                                 const DynamicRouteParameter& parameter)
{
    batch([&] {
        initializeParameterizedRouteDraftsIfNeeded(parameters_, item);
        parameters_.drafts[item.id][parameter.id] = value;
    });
}

// Yields nothing for an item without a path or without parameters, and as long as a required value
// is blank.
std::optional<std::string> NavigationStore::resolvedParameterizedRoute(const ProjectNavigatorItem& item) const
{
    const auto parameters = dynamicRouteParameters(item);
    if (!item.urlPath || parameters.empty())
        return std::nullopt;
    const auto drafts = parameters_.drafts.find(item.id);
    return resolveParameterizedRoute(*item.urlPath, parameters,
                                     drafts != parameters_.drafts.end() ? drafts->second
                                                                        : std::map<std::string, std::string> {});
}

// Saves the current values of a route that resolves completely. Drafts must exist as well: a route
// with only an optional part resolves without any, but then there are no values to store.
std::optional<ParameterizedRoutePreset> NavigationStore::saveParameterizedRoutePreset(
    const ProjectNavigatorItem& item, const std::optional<std::string>& title)
{
    const auto resolved = resolvedParameterizedRoute(item);
    const auto drafts = parameters_.drafts.find(item.id);
    if (!resolved || drafts == parameters_.drafts.end() || drafts->second.empty())
        return std::nullopt;
    const auto trimmedTitle = title ? trimmedWhitespaceAndNewlines(*title) : std::string();
    const ParameterizedRoutePreset preset {
        .id = randomUUID(),
        .title = trimmedTitle.empty() ? defaultParameterizedRoutePresetTitle(item, *resolved, drafts->second)
                                      : trimmedTitle,
        .resolvedPath = *resolved,
        .parameterValues = drafts->second,
        .createdAt = secondsSinceReferenceDate(),
    };
    batch([&] {
        auto& list = parameters_.presets[item.id];
        // An equal preset, with the same path and the same values, is replaced by the new one,
        // which has a new id, title and time. Different values that resolve to the same path stay
        // separate presets.
        std::erase_if(list, [&](const ParameterizedRoutePreset& saved) {
            return saved.resolvedPath == preset.resolvedPath && saved.parameterValues == preset.parameterValues;
        });
        list.insert(list.begin(), preset);
        if (list.size() > maxParameterizedRoutePresets)
            list.resize(maxParameterizedRoutePresets);
    });
    persistParameterizedRoutePresets();
    return preset;
}

// Replaces all drafts of the item with the preset's values and opens its editor. The path is
// worked out again from the drafts, so `resolvedPath` is not used here.
void NavigationStore::applyParameterizedRoutePreset(const ParameterizedRoutePreset& preset,
                                                    const ProjectNavigatorItem& item)
{
    batch([&] {
        parameters_.drafts[item.id] = preset.parameterValues;
        parameters_.expandedID = item.id;
    });
}

void NavigationStore::deleteParameterizedRoutePreset(const ParameterizedRoutePreset& preset,
                                                     const ProjectNavigatorItem& item)
{
    batch([&] {
        const auto list = parameters_.presets.find(item.id);
        if (list == parameters_.presets.end())
            return;
        std::erase_if(list->second, [&](const ParameterizedRoutePreset& saved) { return saved.id == preset.id; });
        // A list that became empty is removed, so the stored presets hold no entry for an item
        // without any.
        if (list->second.empty())
            parameters_.presets.erase(list);
    });
    persistParameterizedRoutePresets();
}

// -- Route texts and titles -------------------------------------------------------------

std::string NavigationStore::normalizeRoutePath(const std::optional<std::string>& path)
{
    return RouteLocations::normalizeRoutePath(path);
}

std::string NavigationStore::normalizedRouteLocation(const std::string& location)
{
    return RouteLocations::normalizedRouteLocation(location);
}

std::string NavigationStore::relativeRouteLocation(const std::optional<std::string>& url)
{
    return RouteLocations::relativeRouteLocation(url);
}

// Builds a title from the path without its query: "/docs/getting-started?tab=1" gives "Docs /
// Getting Started". The root is "Home", and a location without path segments is "Saved View".
std::string NavigationStore::defaultSavedViewTitle(const std::string& location)
{
    const auto normalized = RouteLocations::normalizedRouteLocation(location);
    if (normalized == "/")
        return "Home";
    const auto beforeQuery = nonEmptyPieces(normalized, '?');
    const auto segments = beforeQuery.empty() ? std::vector<std::string> {} : nonEmptyPieces(beforeQuery.front(), '/');
    if (segments.empty())
        return "Saved View";
    std::string title;
    for (const auto& segment : segments) {
        std::string words;
        for (const auto& word : nonEmptyPieces(segment, '-'))
            words += (words.empty() ? "" : " ") + capitalized(word);
        title += (title.empty() ? "" : " / ") + words;
    }
    return title;
}

std::string NavigationStore::duplicateSavedViewTitle(const std::string& title)
{
    return copyTitle(title, "Saved View Copy");
}

// Prefers the last segment of the path, so "/users/42" is titled "42". Only a path without
// segments falls through to the first value that is not blank, in the order of the parameter ids,
// and then to the item's title.
std::string NavigationStore::defaultParameterizedRoutePresetTitle(const ProjectNavigatorItem& item,
                                                                  const std::string& resolvedPath,
                                                                  const std::map<std::string, std::string>& drafts)
{
    if (const auto pieces = nonEmptyPieces(resolvedPath, '/'); !pieces.empty())
        return pieces.back();
    for (const auto& [id, value] : drafts)
        if (auto trimmed = trimmedWhitespaceAndNewlines(value); !trimmed.empty())
            return trimmed;
    return item.title;
}

// -- Persistence -------------------------------------------------------------------------

void NavigationStore::persistPinnedProjectItemIDs() const
{
    // Without an active project there is no key to store under, so pins changed then exist in
    // memory only. The same holds for the views and presets below.
    if (routes_.activeProjectContextPath)
        preferences_->savePinnedProjectItemIDs(routes_.pinnedProjectItemIDs, *routes_.activeProjectContextPath);
}

void NavigationStore::persistSavedProjectViews() const
{
    if (routes_.activeProjectContextPath)
        preferences_->saveSavedProjectViews(savedViews_.views, *routes_.activeProjectContextPath);
}

void NavigationStore::persistParameterizedRoutePresets() const
{
    if (routes_.activeProjectContextPath)
        preferences_->saveParameterizedRoutePresets(parameters_.presets, *routes_.activeProjectContextPath);
}

// -- Design tokens ------------------------------------------------------------------

template <class Change>
void NavigationStore::updateTokens(Change&& change)
{
    // The change works on a copy, which then replaces `tokens_`, so it must edit only the state it
    // is given: anything it wrote to `tokens_` directly would be lost. No signal is sent if the
    // result is equal, and handlers see the new state.
    TokenState next = tokens_;
    change(next);
    if (next == tokens_)
        return;
    tokens_ = std::move(next);
    designTokensChanged.emit();
}

// The single place where the manifest and its load state are set. They change together, so readers
// get one signal for both and none when neither differs.
void NavigationStore::setManifestState(std::optional<DesignSystemManifest> manifest, LoadState state)
{
    if (manifest == designSystemManifest_ && state == designSystemState_)
        return;
    designSystemManifest_ = std::move(manifest);
    designSystemState_ = std::move(state);
    designSystemManifestChanged.emit();
}

// Passes the present manifest on, so its tokens stay visible while a new one loads. A failed load
// keeps them in the same way.
void NavigationStore::beginDesignSystemLoad()
{
    setManifestState(designSystemManifest_, {LoadState::Phase::loading, {}});
}

void NavigationStore::failDesignSystemLoad(std::string message)
{
    setManifestState(designSystemManifest_, LoadState::failed(std::move(message)));
}

// Installs a loaded manifest, then removes the drafts, save states and highlight that no longer
// fit it.
void NavigationStore::setDesignSystemManifest(DesignSystemManifest manifest)
{
    // The first token of an id is the token; a repeated id is ignored.
    std::map<std::string, std::string> values;
    for (const auto& group : manifest.groups)
        for (const auto& token : group.tokens)
            values.emplace(token.id, token.value);
    // `values` has to be filled before this, because the manifest is moved away here. Handlers of
    // the manifest signal run before the cleanup below and can still see drafts made for the
    // previous manifest.
    setManifestState(std::move(manifest), {LoadState::Phase::loaded, {}});
    updateTokens([&](TokenState& tokens) {
        // A value the source now holds is no longer a change.
        std::erase_if(tokens.drafts, [&](const auto& draft) {
            const auto value = values.find(draft.first);
            // With a draft of "#000", a token that now holds "#000" loses its draft, while one
            // that holds "#fff" keeps it. A draft whose token is gone is dropped as well.
            return value == values.end() || value->second == draft.second;
        });
        // A save under way survives a reload that does not list its token.
        std::erase_if(tokens.saveStates, [&](const auto& state) {
            return !values.contains(state.first) && state.second.phase != DesignTokenSaveState::Phase::saving;
        });
        if (tokens.highlighted && !values.contains(*tokens.highlighted))
            tokens.highlighted.reset();
    });
}

// Returns the first token with the id, in keeping with how `setDesignSystemManifest` treats
// repeated ids.
std::optional<DesignToken> NavigationStore::designToken(const std::string& id) const
{
    if (!designSystemManifest_)
        return std::nullopt;
    for (const auto& group : designSystemManifest_->groups)
        for (const auto& token : group.tokens)
            if (token.id == id)
                return token;
    return std::nullopt;
}

// Typing the original value back counts as having no change, so the draft is removed rather than
// stored, and a failed save state goes with it.
void NavigationStore::setDesignTokenDraft(const std::string& draft, const DesignToken& token)
{
    if (draft == token.value) {
        clearDesignTokenDraft(token.id);
        return;
    }
    updateTokens([&](TokenState& tokens) { tokens.drafts[token.id] = draft; });
}

// Only a failed state is removed, since its message concerned the discarded draft. A save still
// running keeps its state.
void NavigationStore::clearDesignTokenDraft(const std::string& tokenID)
{
    updateTokens([&](TokenState& tokens) {
        tokens.drafts.erase(tokenID);
        const auto state = tokens.saveStates.find(tokenID);
        if (state != tokens.saveStates.end() && state->second.phase == DesignTokenSaveState::Phase::failed)
            tokens.saveStates.erase(state);
    });
}

// Compares with the value of the token passed in, so a copy taken before a reload can give a
// different answer from the current one.
bool NavigationStore::designTokenHasPendingChange(const DesignToken& token) const
{
    const auto draft = tokens_.drafts.find(token.id);
    return draft != tokens_.drafts.end() && draft->second != token.value;
}

void NavigationStore::setDesignTokenSaveState(const std::string& tokenID, DesignTokenSaveState state)
{
    updateTokens([&](TokenState& tokens) { tokens.saveStates[tokenID] = std::move(state); });
}

// Resets the save state to its default and drops the draft in one update, so readers never see a
// finished save that still has a pending change.
void NavigationStore::finishSavingDesignToken(const std::string& tokenID)
{
    updateTokens([&](TokenState& tokens) {
        tokens.saveStates[tokenID] = DesignTokenSaveState {};
        tokens.drafts.erase(tokenID);
    });
}

void NavigationStore::highlightDesignToken(const std::optional<std::string>& tokenID)
{
    updateTokens([&](TokenState& tokens) { tokens.highlighted = tokenID; });
}

// Checks the draft if there is one, else the token's own value. No message means the value is
// accepted.
std::optional<std::string> NavigationStore::designTokenValidationMessage(const DesignToken& token) const
{
    const auto draft = tokens_.drafts.find(token.id);
    return designTokenValidationMessage(token.kind, draft != tokens_.drafts.end() ? draft->second : token.value);
}

// Checks in three steps: a blank value, one that could end its declaration, then the form its kind
// requires. Surrounding whitespace is ignored throughout.
std::optional<std::string> NavigationStore::designTokenValidationMessage(DesignTokenKind kind, const std::string& value)
{
    const auto text = trimmedWhitespaceAndNewlines(value);
    if (text.empty())
        return "A value is required.";
    // Has to come before the checks by kind, because those accept anything between the outer
    // parentheses: "rgb(1);x(2)" would pass as a color function but is refused here for its ";".
    if (escapesItsDeclaration(text)) {
        // The usual font message speaks of semicolons, which would mislead when the value contains
        // none.
        if (kind == DesignTokenKind::fontFamily && text.find(';') == std::string::npos)
            return "Font stacks cannot include braces, comments, unbalanced quotes or a trailing backslash.";
        return kindMessage(kind);
    }
    bool accepted = false;
    switch (kind) {
    case DesignTokenKind::color:
        accepted = parseHexColor(text) || isSupportedColorFunction(text);
        break;
    case DesignTokenKind::fontFamily:
        // Any font stack that passed the checks above will do; the names are not compared with
        // installed fonts.
        accepted = true;
        break;
    case DesignTokenKind::fontSize:
    case DesignTokenKind::radius:
    case DesignTokenKind::spacing:
        accepted = isSupportedLengthValue(text);
        break;
    }
    if (accepted)
        return std::nullopt;
    return kindMessage(kind);
}

// Returns the digits without "#", so "#1a2b3c" gives "1a2b3c". Only 3, 6 or 8 hexadecimal digits
// are taken; the short form with alpha, 4 digits, yields nothing.
std::optional<std::string> NavigationStore::parseHexColor(const std::string& value)
{
    std::string text = value;
    while (!text.empty() && text.front() == '#')
        text.erase(text.begin());
    while (!text.empty() && text.back() == '#')
        text.pop_back();
    if (text.size() != 3 && text.size() != 6 && text.size() != 8)
        return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return g_ascii_isxdigit(c); }))
        return std::nullopt;
    return text;
}

// Looks only at the function's name, in lower case, and at there being something between the
// parentheses. The arguments are not examined, so "rgb(red)" passes while "rgb()" does not. The
// patterns are compiled once, on first use.
bool NavigationStore::isSupportedColorFunction(const std::string& value)
{
    const auto text = trimmedWhitespaceAndNewlines(value);
    static const std::regex rgb(R"(^rgba?\((.+)\)$)");
    static const std::regex hsl(R"(^hsla?\((.+)\)$)");
    static const std::regex oklch(R"(^oklch\((.+)\)$)");
    return std::regex_match(text, rgb) || std::regex_match(text, hsl) || std::regex_match(text, oklch);
}

// "0" is the only number accepted without a unit. ".5rem" and "-4px" pass, while "12" lacks a unit
// and "5.px" lacks a digit after the point. For clamp(), min() and max() the content is not
// examined, and other functions such as calc() are refused.
bool NavigationStore::isSupportedLengthValue(const std::string& value)
{
    const auto text = trimmedWhitespaceAndNewlines(value);
    if (text == "0")
        return true;
    // UCP: "\d" takes the decimal digits of every script ("٣px", "１px").
    return regexMatches(R"((*UCP)^-?\d*\.?\d+(px|rem|em|%|vh|vw|svh|svw|lvh|lvw|dvh|dvw|ch|ex)$)", text)
        || regexMatches(R"(^(clamp|min|max)\(.+\)$)", text);
}

} // namespace plivar
