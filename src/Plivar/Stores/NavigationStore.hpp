#pragma once
// The state behind the project navigator and the design-system tab: the
// route map the engine reports, the route the preview shows, recents, pins,
// bookmarked views, values for dynamic routes and their presets, and the
// design tokens with the values being edited, their save states and the
// token to reveal. The root object feeds it (project opened or closed,
// manifests loaded, the preview's address) and reads it back (which routes
// to prefetch, which token value to save); the views read it and call its
// operations.
//
// Per project, pins, bookmarked views and route presets are kept in the
// preferences store and written after every change to them; nothing is read
// or written without a project context. Recents, values being typed,
// selections and the filter text are never stored. Ids are compared as
// exact texts; where a manifest repeats an id, its first occurrence is the
// one every table and lookup uses. A route missing from one manifest keeps
// its pin, so a half-written route file never unpins it.
//
// Bookmarks keep the preview's address as written (escapes kept, one
// trailing "/" of the path dropped), so they reopen exactly that page;
// locations are compared decoded, and `currentRouteLocation` is decoded for
// display.
//
// Design tokens: a value being edited is kept per token until it is saved
// or equals the token's value again; a new manifest drops the values the
// source now holds and those of tokens it no longer lists, and every save
// state of such a token unless a save is under way. Values are checked
// (`designTokenValidationMessage`) before they may be saved; a value that
// could break out of its declaration is always refused.
//
// Signals, one per group, each emitted once per operation that changed
// something in its group and never for an equal assignment:
//   routesChanged                the route map and its load state, the
//                                preview's route, the selected route, the
//                                filter text, recents, pins, the project
//   savedViewsChanged            bookmarked views, the selected one, the
//                                rename under way and its title
//   routeParametersChanged       values typed for dynamic routes, their
//                                presets, the open parameter editor
//   designSystemManifestChanged  the manifest and its load state
//   designTokensChanged          values being edited, save states, the
//                                highlighted token
// A token edit therefore never makes a reader rebuild anything it draws
// from the manifest alone.
//
// Main loop only; every operation is synchronous.

#include "Plivar/Models/DesignSystemManifest.hpp"
#include "Plivar/Models/ParameterizedRoutePreset.hpp"
#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Models/SavedProjectView.hpp"

#include <sigc++/sigc++.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace plivar {

class PreferencesStoring;

class NavigationStore {
public:
    struct LoadState {
        enum class Phase {
            idle,    // nothing loaded or requested
            loading, // a request is under way; the last manifest stays
            loaded,  // a manifest was stored
            failed,  // the last request failed with `message`
        };
        Phase phase = Phase::idle;
        std::string message;

        static LoadState failed(std::string message) { return {Phase::failed, std::move(message)}; }
        bool operator==(const LoadState&) const = default;
    };

    struct DesignTokenSaveState {
        enum class Phase {
            idle,
            saving,
            failed, // the last save or check failed with `message`
        };
        Phase phase = Phase::idle;
        std::string message;

        static DesignTokenSaveState saving() { return {Phase::saving, {}}; }
        static DesignTokenSaveState failed(std::string message) { return {Phase::failed, std::move(message)}; }
        bool operator==(const DesignTokenSaveState&) const = default;
    };

    // One bracketed segment of a route template: '[slug]', '[...path]' or
    // '[[...path]]'. `id` and `placeholder` are the token as written.
    struct DynamicRouteParameter {
        std::string id;
        std::string name;
        std::string placeholder;
        bool isCatchAll = false;
        bool operator==(const DynamicRouteParameter&) const = default;
        // An optional catch-all ('[[...path]]') matches the route without
        // any segment, so it may be left empty.
        bool isOptional() const;
    };

    enum class MoveDirection {
        up,   // towards the front
        down, // towards the end
    };

    static constexpr std::size_t maxRecentProjectRoutes = 6;
    static constexpr std::size_t maxSavedProjectViews = 12;
    static constexpr std::size_t maxParameterizedRoutePresets = 8;

    explicit NavigationStore(std::shared_ptr<PreferencesStoring> preferences);
    NavigationStore(const NavigationStore&) = delete;
    NavigationStore& operator=(const NavigationStore&) = delete;

    // -- Project and preview -----------------------------------------------------

    const std::optional<std::string>& activeProjectContextPath() const { return routes_.activeProjectContextPath; }
    // Loads the folder's pins, bookmarks and presets (an absent folder empties
    // them and touches no storage) and selects the bookmark of the location
    // shown.
    void setProjectContext(const std::optional<std::string>& projectDir);
    // Forgets everything about the closed project but the highlighted token;
    // writes nothing.
    void clear();
    // The preview now shows `url`: the current route and location, the
    // matching route (recorded as recent) and bookmark follow it.
    void setCurrentPreviewURL(const std::optional<std::string>& url);
    const std::string& currentRoutePath() const { return routes_.currentRoutePath; }
    const std::string& currentRouteLocation() const { return routes_.currentRouteLocation; }

    // -- Route map ---------------------------------------------------------------

    const std::optional<ProjectNavigatorManifest>& projectNavigator() const { return *projectNavigator_; }
    // Counts the route maps stored; an item's address stays valid while it
    // does not change.
    std::uint64_t projectNavigatorRevision() const { return projectNavigatorRevision_; }
    // `item`, an item of the current map, kept alive with the whole map for
    // as long as the pointer is held, also after the map is replaced.
    std::shared_ptr<const ProjectNavigatorItem> retainedProjectNavigatorItem(const ProjectNavigatorItem& item) const;
    const LoadState& projectNavigatorState() const { return routes_.projectNavigatorState; }
    const std::optional<std::string>& selectedProjectItemID() const { return routes_.selectedProjectItemID; }
    const std::string& projectNavigatorSearchText() const { return routes_.searchText; }
    const std::vector<std::string>& recentProjectItemIDs() const { return routes_.recentProjectItemIDs; }
    const std::vector<std::string>& pinnedProjectItemIDs() const { return routes_.pinnedProjectItemIDs; }

    void beginProjectNavigatorLoad();
    // Stores the map, selects the route shown and drops recents that are gone
    // or no longer openable (pins stay, see above).
    void setProjectNavigator(ProjectNavigatorManifest manifest);
    void failProjectNavigatorLoad(std::string message);
    void setProjectNavigatorSearchText(const std::string& text);
    void setSelectedProjectItemID(const std::optional<std::string>& itemID);

    // The tree reduced to the filter (trimmed, any letter case, over title,
    // kind, file, path and reason): an item that matches keeps all its
    // children, others keep the branches that lead to a match.
    std::vector<ProjectNavigatorItem> filteredProjectNavigatorItems() const;
    // The same, flat and sorted (openable first, then by path, then by title
    // in any letter case); empty without a filter.
    std::vector<ProjectNavigatorItem> flatFilteredProjectNavigatorItems() const;
    // The same items in the same order, as addresses in the current map
    // (no copies). The list is kept until the filter or the map changes, so
    // asking again for one query costs nothing; the reference stays valid
    // until the next call or change.
    const std::vector<const ProjectNavigatorItem*>& flatFilteredProjectNavigatorItemPointers() const;
    // Whether the filtered tree holds anything (the whole map without a query).
    bool hasFilteredProjectNavigatorItems() const;
    // Recent and pinned items that exist and are openable, in list order.
    std::vector<ProjectNavigatorItem> recentProjectItems() const;
    std::vector<ProjectNavigatorItem> pinnedProjectItems() const;
    std::vector<const ProjectNavigatorItem*> recentProjectItemPointers() const;
    std::vector<const ProjectNavigatorItem*> pinnedProjectItemPointers() const;
    void recordRecentProjectItem(const std::string& itemID);
    // Pins or unpins an openable item; others change nothing.
    void togglePinnedProjectItem(const ProjectNavigatorItem& item);
    // The route paths worth loading ahead, most wanted first: pins, bookmarks,
    // recents, then every openable route; each once, none equal to `excluded`.
    std::vector<std::string> prioritizedProjectRoutePrefetchPaths(const std::string& excluded) const;

    static std::vector<ProjectNavigatorItem> flattenedProjectNavigatorItems(const std::vector<ProjectNavigatorItem>& items);
    // The first openable item (pre-order) whose path is `routePath`.
    static std::optional<std::string> matchingProjectItemID(const std::string& routePath,
                                                            const std::vector<ProjectNavigatorItem>& items);
    // Whether `a` sorts before `b` in the filtered flat list.
    static bool precedesInSearchResults(const ProjectNavigatorItem& a, const ProjectNavigatorItem& b);

    // -- Bookmarked views ----------------------------------------------------------

    const std::vector<SavedProjectView>& savedProjectViews() const { return savedViews_.views; }
    const std::optional<std::string>& selectedSavedViewID() const { return savedViews_.selectedID; }
    const std::optional<std::string>& editingSavedViewID() const { return savedViews_.editingID; }
    const std::map<std::string, std::string>& savedViewTitleDrafts() const { return savedViews_.titleDrafts; }

    // Bookmarks the location shown (moved to the front with the new title
    // when already bookmarked); none at "/" without a selected route.
    std::optional<SavedProjectView> saveCurrentPreviewAsView(const std::optional<std::string>& title = std::nullopt);
    std::optional<std::string> matchingSavedViewID(const std::string& location) const;
    std::vector<SavedProjectView> filteredSavedProjectViews() const;
    void deleteSavedView(const SavedProjectView& view);
    // A copy right after the view; none when the view is gone or the copy
    // would not fit in the list.
    std::optional<SavedProjectView> duplicateSavedView(const SavedProjectView& view);
    void beginEditingSavedView(const SavedProjectView& view);
    void setSavedViewDraftTitle(const std::string& title, const SavedProjectView& view);
    // A blank title, or a view deleted meanwhile, cancels instead.
    void commitSavedViewRename(const SavedProjectView& view);
    void cancelSavedViewRename(const SavedProjectView& view);
    void moveSavedView(const SavedProjectView& view, MoveDirection direction);
    void setSelectedSavedViewID(const std::optional<std::string>& viewID);

    // -- Dynamic routes --------------------------------------------------------------

    const std::optional<std::string>& expandedParameterizedRouteID() const { return parameters_.expandedID; }
    const std::map<std::string, std::map<std::string, std::string>>& parameterizedRouteDrafts() const
    {
        return parameters_.drafts;
    }
    const std::map<std::string, std::vector<ParameterizedRoutePreset>>& parameterizedRoutePresetsByItemID() const
    {
        return parameters_.presets;
    }

    // Opens the item's parameter editor (closing any other) or closes it.
    void toggleParameterEditor(const ProjectNavigatorItem& item);
    void setExpandedParameterizedRouteID(const std::optional<std::string>& itemID);
    void setParameterizedRouteDraft(const std::string& value, const ProjectNavigatorItem& item,
                                    const DynamicRouteParameter& parameter);
    // The item's path with the values typed; none while a value other than
    // an optional catch-all's is blank.
    std::optional<std::string> resolvedParameterizedRoute(const ProjectNavigatorItem& item) const;
    std::optional<ParameterizedRoutePreset> saveParameterizedRoutePreset(
        const ProjectNavigatorItem& item, const std::optional<std::string>& title = std::nullopt);
    void applyParameterizedRoutePreset(const ParameterizedRoutePreset& preset, const ProjectNavigatorItem& item);
    void deleteParameterizedRoutePreset(const ParameterizedRoutePreset& preset, const ProjectNavigatorItem& item);

    static std::vector<DynamicRouteParameter> dynamicRouteParameters(const std::string& routeTemplate);
    static std::vector<DynamicRouteParameter> dynamicRouteParameters(const ProjectNavigatorItem& item);
    static std::optional<std::string> resolveParameterizedRoute(const std::string& routeTemplate,
                                                                const std::vector<DynamicRouteParameter>& parameters,
                                                                const std::map<std::string, std::string>& drafts);

    // -- Route texts and titles ------------------------------------------------------

    static std::string normalizeRoutePath(const std::optional<std::string>& path);
    static std::string normalizedRouteLocation(const std::string& location);
    static std::string relativeRouteLocation(const std::optional<std::string>& url);
    // "Home" for "/"; else the path's segments, each word capitalised, joined
    // with " / " ("Saved View" when there is none).
    static std::string defaultSavedViewTitle(const std::string& location);
    static std::string duplicateSavedViewTitle(const std::string& title);
    static std::string defaultParameterizedRoutePresetTitle(const ProjectNavigatorItem& item,
                                                            const std::string& resolvedPath,
                                                            const std::map<std::string, std::string>& drafts);

    // -- Design tokens ---------------------------------------------------------

    const std::optional<DesignSystemManifest>& designSystemManifest() const { return designSystemManifest_; }
    const LoadState& designSystemState() const { return designSystemState_; }
    const std::map<std::string, std::string>& designTokenDrafts() const { return tokens_.drafts; }
    const std::map<std::string, DesignTokenSaveState>& designTokenSaveStates() const { return tokens_.saveStates; }
    const std::optional<std::string>& highlightedDesignTokenID() const { return tokens_.highlighted; }

    void beginDesignSystemLoad();
    // Stores the manifest and keeps only the values and save states that
    // still mean something (see above); a highlight of a token it no longer
    // lists is cleared.
    void setDesignSystemManifest(DesignSystemManifest manifest);
    void failDesignSystemLoad(std::string message);

    // The first token with that id; none without a manifest.
    std::optional<DesignToken> designToken(const std::string& id) const;
    // A value equal to the token's own (exactly) removes the token's value
    // and a failed save state instead.
    void setDesignTokenDraft(const std::string& draft, const DesignToken& token);
    // Removes the value and a failed save state.
    void clearDesignTokenDraft(const std::string& tokenID);
    // True when a value differing (exactly) from the token's own is kept.
    bool designTokenHasPendingChange(const DesignToken& token) const;
    void setDesignTokenSaveState(const std::string& tokenID, DesignTokenSaveState state);
    // The save state becomes idle (kept) and the value goes.
    void finishSavingDesignToken(const std::string& tokenID);
    void highlightDesignToken(const std::optional<std::string>& tokenID);

    // Why the token's value (the one being edited, else its own) may not be
    // saved; none when it may.
    std::optional<std::string> designTokenValidationMessage(const DesignToken& token) const;
    // The same check for any text of a kind, trimmed first.
    static std::optional<std::string> designTokenValidationMessage(DesignTokenKind kind, const std::string& value);

    // The value checks: hex colours (3, 6 or 8 digits, any "#" at either end;
    // answers the digits), rgb()/rgba()/hsl()/hsla()/oklch(), and lengths (a
    // number in any script's decimal digits with one of fourteen units, "0",
    // or clamp()/min()/max()).
    static std::optional<std::string> parseHexColor(const std::string& text);
    static bool isSupportedColorFunction(const std::string& text);
    static bool isSupportedLengthValue(const std::string& text);

    sigc::signal<void()> routesChanged;
    sigc::signal<void()> savedViewsChanged;
    sigc::signal<void()> routeParametersChanged;
    sigc::signal<void()> designSystemManifestChanged;
    sigc::signal<void()> designTokensChanged;

private:
    struct RouteState {
        std::optional<std::string> activeProjectContextPath;
        LoadState projectNavigatorState;
        std::string currentRoutePath = "/";
        std::string currentRouteLocation = "/";
        std::optional<std::string> currentPreviewURL;
        std::optional<std::string> selectedProjectItemID;
        std::string searchText;
        std::vector<std::string> recentProjectItemIDs;
        std::vector<std::string> pinnedProjectItemIDs;
        bool operator==(const RouteState&) const = default;
    };
    struct SavedViewState {
        std::vector<SavedProjectView> views;
        std::optional<std::string> selectedID;
        std::optional<std::string> editingID;
        std::map<std::string, std::string> titleDrafts;
        bool operator==(const SavedViewState&) const = default;
    };
    struct ParameterState {
        std::optional<std::string> expandedID;
        std::map<std::string, std::map<std::string, std::string>> drafts;
        std::map<std::string, std::vector<ParameterizedRoutePreset>> presets;
        bool operator==(const ParameterState&) const = default;
    };
    // Runs `change` and emits the signal of every group it changed, once.
    template <class Change>
    void batch(Change&& change);
    void replaceProjectNavigator(std::optional<ProjectNavigatorManifest> manifest);
    std::string searchQuery() const;
    // Items by id (first occurrence), built once per map.
    const std::unordered_map<std::string, const ProjectNavigatorItem*>& itemTable() const;
    std::vector<const ProjectNavigatorItem*> existingOpenableItems(const std::vector<std::string>& ids) const;
    // Whether the item's own texts hold `query` (lower-cased); the texts are
    // lower-cased once per map.
    bool itemMatches(const ProjectNavigatorItem& item, const std::string& query) const;
    bool appendFiltered(const ProjectNavigatorItem& item, const std::string& query,
                        std::vector<const ProjectNavigatorItem*>& out) const;
    std::optional<std::string> matchingSavedViewID(const std::vector<SavedProjectView>& views,
                                                   const std::string& location) const;
    void initializeParameterizedRouteDraftsIfNeeded(ParameterState& state, const ProjectNavigatorItem& item) const;
    void persistPinnedProjectItemIDs() const;
    void persistSavedProjectViews() const;
    void persistParameterizedRoutePresets() const;

    struct TokenState {
        std::map<std::string, std::string> drafts;
        std::map<std::string, DesignTokenSaveState> saveStates;
        std::optional<std::string> highlighted;
        bool operator==(const TokenState&) const = default;
    };
    // Applies `change` to the token state and emits when it differs.
    template <class Change>
    void updateTokens(Change&& change);
    void setManifestState(std::optional<DesignSystemManifest> manifest, LoadState state);

    std::shared_ptr<PreferencesStoring> preferences_;
    // Shared so that views can hold items of a map after it was replaced.
    std::shared_ptr<const std::optional<ProjectNavigatorManifest>> projectNavigator_;
    std::uint64_t projectNavigatorRevision_ = 0;
    // Derived from the map, dropped with it: the table by id, each item's
    // searchable texts lower-cased, and the last query's flat results.
    mutable std::unordered_map<std::string, const ProjectNavigatorItem*> itemTable_;
    mutable std::unordered_map<const ProjectNavigatorItem*, std::vector<std::string>> searchTexts_;
    mutable std::optional<std::pair<std::string, std::vector<const ProjectNavigatorItem*>>> flatResults_;
    // Set when the route map was replaced inside a batch; the map is not part
    // of the compared state, a large map being costly to copy.
    bool mapReplaced_ = false;
    int batchDepth_ = 0;
    RouteState routes_;
    SavedViewState savedViews_;
    ParameterState parameters_;
    std::optional<DesignSystemManifest> designSystemManifest_;
    LoadState designSystemState_;
    TokenState tokens_;
};

} // namespace plivar
