/*
 * Keeps recent projects and per-project lists and presets in a JSON preferences file. Per-project
 * values live under a prefix joined to the normalized project path. Loads try that key first, then
 * the key made from the path as given, and move a value found there to the normalized key. Saves
 * write the normalized key and drop the other spelling in the same update. The public load methods
 * turn a missing or unreadable value into an empty collection.
 */
#include "Plivar/Services/UserDefaultsPreferencesStore.hpp"

#include "Support/Paths.hpp"

#include <algorithm>
#include <unordered_set>

namespace plivar {

namespace {

// Joins with a dot, so prefix "p" and path "/a/b" give "p./a/b"; loads and saves must both build
// keys here to find each other's values.
std::string scopedKey(std::string_view prefix, std::string_view path)
{
    std::string key(prefix);
    key += '.';
    key += path;
    return key;
}

// All or nothing: one element that is not a string rejects the whole array, so ["a", 1] gives none
// rather than ["a"]. An empty array is a present, empty result.
std::optional<std::vector<std::string>> asStringArray(const Json& object, const std::string& key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return std::nullopt;
    std::vector<std::string> strings;
    for (const auto& element : *found) {
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// A missing key and a value that does not decode both give none, which lets the project-scoped
// load go on to its fallback key. Only DecodingError is caught; other exceptions pass through.
template <class T>
std::optional<T> decoded(const Json& object, const std::string& key)
{
    auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    try {
        return decodeJson<T>(*found);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

template <class T>
std::optional<Json> encoded(const T& value)
{
    try {
        return encodeJson(value);
    } catch (const EncodingError&) {
        return std::nullopt;
    }
}

} // namespace

UserDefaultsPreferencesStore::UserDefaultsPreferencesStore() : UserDefaultsPreferencesStore(JsonPreferencesFile::standard())
{
}

// Takes the preferences file by value and moves it in, so a caller can supply one other than the
// standard file.
UserDefaultsPreferencesStore::UserDefaultsPreferencesStore(JsonPreferencesFile userDefaults)
    : userDefaults_(std::move(userDefaults))
{
}

// Gives the spelling used for comparing projects and building keys. Blank input yields an empty
// string, which normalizedProjectPaths drops from lists.
std::string UserDefaultsPreferencesStore::normalizedProjectPath(std::string_view path)
{
    const std::string trimmed = trimWhitespaceAndNewlines(path);
    if (trimmed.empty())
        return {};
    std::string standardized = standardizePath(trimmed);
    // Falling back to the trimmed text keeps the string non-empty, which the call to back() below
    // needs.
    if (standardized.empty())
        standardized = trimmed;
    // The root path keeps its slash; without the exception it would become empty.
    if (standardized != "/" && standardized.back() == '/')
        standardized.pop_back();
    return standardized;
}

// Keeps the first occurrence of each normalized path and the order of the rest: "/a/", "/a", "/b"
// becomes "/a", "/b".
std::vector<std::string> UserDefaultsPreferencesStore::normalizedProjectPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const auto& path : paths) {
        std::string normalized = normalizedProjectPath(path);
        if (normalized.empty() || !seen.insert(normalized).second)
            continue;
        result.push_back(std::move(normalized));
    }
    return result;
}

std::vector<std::string> UserDefaultsPreferencesStore::loadRecentProjects()
{
    const std::vector<std::string> stored
        = asStringArray(userDefaults_.load(), std::string(recentProjectsKey)).value_or(std::vector<std::string>{});
    std::vector<std::string> normalized = normalizedProjectPaths(stored);
    // Writes back only when normalizing changed something, so a load of an already normalized list
    // does not touch the stored value. A missing or malformed list reads as empty, equals its
    // normalized form and is not rewritten either.
    if (normalized != stored)
        saveRecentProjects(normalized);
    return normalized;
}

void UserDefaultsPreferencesStore::saveRecentProjects(const std::vector<std::string>& paths)
{
    const std::vector<std::string> normalized = normalizedProjectPaths(paths);
    // An empty list is represented by the absence of the key, which loadRecentProjects reads back
    // as empty.
    if (normalized.empty())
        userDefaults_.removeValue(recentProjectsKey);
    else
        userDefaults_.setValue(recentProjectsKey, normalized);
}

// ---------------------------------------------------------------------------
// Project-scoped values

void UserDefaultsPreferencesStore::saveProjectScopedValue(
    std::string_view prefix, const std::string& projectPath,
    const std::function<void(Json& object, const std::string& key)>& persist)
{
    // For the path "/a/b/" the normalized key ends in "/a/b" while the legacy key keeps the
    // trailing slash.
    const std::string key = scopedKey(prefix, normalizedProjectPath(projectPath));
    const std::string legacy = scopedKey(prefix, projectPath);
    userDefaults_.update([&](Json& object) {
        persist(object, key);
        // When both spellings agree, erasing the legacy key would delete the value persist has
        // just stored.
        if (legacy != key)
            object.erase(legacy);
    });
}

std::optional<std::vector<std::string>> UserDefaultsPreferencesStore::loadProjectScopedStringArray(
    std::string_view prefix, const std::string& projectPath)
{
    const std::string key = scopedKey(prefix, normalizedProjectPath(projectPath));
    const Json object = userDefaults_.load();
    // An empty array stored under the normalized key counts as found and ends the search; a value
    // of the wrong type does not, so the legacy key is tried.
    if (auto strings = asStringArray(object, key))
        return strings;
    const std::string legacy = scopedKey(prefix, projectPath);
    if (legacy == key)
        return std::nullopt;
    auto migrated = asStringArray(object, legacy);
    if (!migrated)
        return std::nullopt;
    // The change is applied to the object handed to the callback, not to the snapshot read above.
    userDefaults_.update([&](Json& stored) {
        // Follows the saving rule that an empty list has no key. This call still returns the empty
        // list, while the next load finds nothing; loadPinnedProjectItemIDs shows both as empty.
        if (migrated->empty())
            stored.erase(key);
        else
            stored[key] = *migrated;
        stored.erase(legacy);
    });
    return migrated;
}

void UserDefaultsPreferencesStore::saveProjectScopedStringArray(const std::vector<std::string>& strings,
                                                                std::string_view prefix,
                                                                const std::string& projectPath)
{
    saveProjectScopedValue(prefix, projectPath, [&](Json& object, const std::string& key) {
        if (strings.empty())
            object.erase(key);
        else
            object[key] = strings;
    });
}

// Same lookup and migration as for string arrays, but for types that go through the JSON codec.
// The template body is in this source file, so it is instantiated by the load methods below; code
// elsewhere cannot instantiate it implicitly.
template <class T>
std::optional<T> UserDefaultsPreferencesStore::loadProjectScopedJSONValue(std::string_view prefix,
                                                                          const std::string& projectPath)
{
    const std::string key = scopedKey(prefix, normalizedProjectPath(projectPath));
    const Json object = userDefaults_.load();
    if (auto value = decoded<T>(object, key))
        return value;
    const std::string legacy = scopedKey(prefix, projectPath);
    if (legacy == key)
        return std::nullopt;
    auto migrated = decoded<T>(object, legacy);
    if (!migrated)
        return std::nullopt;
    const std::optional<Json> data = encoded(*migrated);
    userDefaults_.update([&](Json& stored) {
        if (data)
            stored[key] = *data;
        stored.erase(legacy);
    });
    return migrated;
}

template <class T>
void UserDefaultsPreferencesStore::saveProjectScopedJSONValue(const T& value, std::string_view prefix,
                                                              const std::string& projectPath)
{
    // Encoded once before the update, so the callback only has to store a finished value. There is
    // no check for emptiness: unlike a string array, an empty collection is stored as a value.
    const std::optional<Json> data = encoded(value);
    saveProjectScopedValue(prefix, projectPath, [&](Json& object, const std::string& key) {
        if (data)
            object[key] = *data;
    });
}

std::vector<std::string> UserDefaultsPreferencesStore::loadPinnedProjectItemIDs(const std::string& projectPath)
{
    // Uses the string array route, so unpinning the last item removes the key instead of leaving
    // an empty array.
    return loadProjectScopedStringArray(pinnedRoutesPrefix, projectPath).value_or(std::vector<std::string>{});
}

void UserDefaultsPreferencesStore::savePinnedProjectItemIDs(const std::vector<std::string>& ids,
                                                            const std::string& projectPath)
{
    saveProjectScopedStringArray(ids, pinnedRoutesPrefix, projectPath);
}

std::vector<SavedProjectView> UserDefaultsPreferencesStore::loadSavedProjectViews(const std::string& projectPath)
{
    // The element type and prefix must match those in saveSavedProjectViews, since a value that
    // does not decode comes back as an empty list without an error.
    return loadProjectScopedJSONValue<std::vector<SavedProjectView>>(savedViewsPrefix, projectPath)
        .value_or(std::vector<SavedProjectView>{});
}

void UserDefaultsPreferencesStore::saveSavedProjectViews(const std::vector<SavedProjectView>& views,
                                                         const std::string& projectPath)
{
    saveProjectScopedJSONValue(views, savedViewsPrefix, projectPath);
}

PreferencesStoring::RoutePresetsByItemID UserDefaultsPreferencesStore::loadParameterizedRoutePresets(
    const std::string& projectPath)
{
    // The whole map is one JSON value, so if it fails to decode, the presets of every item in it
    // come back empty together.
    return loadProjectScopedJSONValue<RoutePresetsByItemID>(parameterPresetsPrefix, projectPath)
        .value_or(RoutePresetsByItemID{});
}

void UserDefaultsPreferencesStore::saveParameterizedRoutePresets(const RoutePresetsByItemID& presets,
                                                                 const std::string& projectPath)
{
    saveProjectScopedJSONValue(presets, parameterPresetsPrefix, projectPath);
}

std::vector<SavedScenarioPreset> UserDefaultsPreferencesStore::loadSavedScenarioPresets(const std::string& projectPath)
{
    return loadProjectScopedJSONValue<std::vector<SavedScenarioPreset>>(scenarioPresetsPrefix, projectPath)
        .value_or(std::vector<SavedScenarioPreset>{});
}

void UserDefaultsPreferencesStore::saveSavedScenarioPresets(const std::vector<SavedScenarioPreset>& presets,
                                                            const std::string& projectPath)
{
    // Replaces the project's whole list, so callers pass all presets to keep, not only the new
    // one.
    saveProjectScopedJSONValue(presets, scenarioPresetsPrefix, projectPath);
}

} // namespace plivar
