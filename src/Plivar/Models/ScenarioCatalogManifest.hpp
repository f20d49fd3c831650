#pragma once
// The project's scenario catalogue as the engine's "/api/scenario-lab" answer
// carries it: the scenarios grouped by route, the scenarios of no route, and
// an error text the engine may report with the catalogue.
//
// Decoding is strict throughout: a missing or null required key, a value of
// the wrong JSON type or an enumeration text outside its table anywhere in the
// catalogue (one bad scenario, one bad recipe step) fails the whole decode, so
// the scenario lab never shows half a catalogue. Optional keys that are
// missing or null are absent; other keys are ignored. Encoders leave absent
// optionals out.
//
// A recipe step always has an `id` after decoding: the declared one trimmed of
// white space, or, when that is missing or blank, one built from the step's
// other fields (see `ScenarioRecipeStep::derivedId`), so two steps declared
// alike are the same step.

#include "Support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace plivar {

enum class ScenarioFamily {
    loading,
    empty,
    error,
    auth,
    modal,
    seededData,
};

template <>
struct EnumStrings<ScenarioFamily> {
    static constexpr std::array entries {
        std::pair { ScenarioFamily::loading, std::string_view("loading") },
        std::pair { ScenarioFamily::empty, std::string_view("empty") },
        std::pair { ScenarioFamily::error, std::string_view("error") },
        std::pair { ScenarioFamily::auth, std::string_view("auth") },
        std::pair { ScenarioFamily::modal, std::string_view("modal") },
        std::pair { ScenarioFamily::seededData, std::string_view("seededData") },
    };
};

enum class ScenarioSource {
    derived,
    declared,
    saved,
};

template <>
struct EnumStrings<ScenarioSource> {
    static constexpr std::array entries {
        std::pair { ScenarioSource::derived, std::string_view("derived") },
        std::pair { ScenarioSource::declared, std::string_view("declared") },
        std::pair { ScenarioSource::saved, std::string_view("saved") },
    };
};

enum class ScenarioAvailability {
    ready,
    unsupported,
    incompleteConfiguration,
};

template <>
struct EnumStrings<ScenarioAvailability> {
    static constexpr std::array entries {
        std::pair { ScenarioAvailability::ready, std::string_view("ready") },
        std::pair { ScenarioAvailability::unsupported, std::string_view("unsupported") },
        std::pair { ScenarioAvailability::incompleteConfiguration, std::string_view("incompleteConfiguration") },
    };
};

enum class ScenarioApplyMode {
    fullLoad,
    interactiveReplay,
};

template <>
struct EnumStrings<ScenarioApplyMode> {
    static constexpr std::array entries {
        std::pair { ScenarioApplyMode::fullLoad, std::string_view("fullLoad") },
        std::pair { ScenarioApplyMode::interactiveReplay, std::string_view("interactiveReplay") },
    };
};

// One action of a replay recipe. `type` is free text here ("navigate",
// "click", "setText", "chooseOption", "login", "waitForLocation",
// "waitForElement"); an unknown action is refused only when it is run.
struct ScenarioRecipeStep {
    std::string id;
    std::string type;
    std::optional<std::string> path;     // route or URL: "navigate", "waitForLocation"
    std::optional<std::string> selector; // CSS selector: "click", "waitForElement"
    std::optional<std::vector<std::string>> labels;
    std::optional<std::vector<std::string>> optionLabels; // "chooseOption"
    std::optional<std::string> value;                     // "setText"
    std::optional<std::string> email;                     // "login"
    std::optional<std::string> password;                  // "login"; never part of a derived id
    std::optional<double> timeoutSeconds;                 // absent: the executor's default

    // The id a step gets when none is declared: ";"-joined segments of the
    // fields present, in field order ("type=click;labels=Sign in|Log in;timeout=5.0").
    // Nothing is escaped; the password contributes only "password=present".
    std::string derivedId() const;

    bool operator==(const ScenarioRecipeStep&) const = default;
};

struct ScenarioRecipe {
    std::optional<std::string> initialPath; // the route the replay starts from
    std::vector<ScenarioRecipeStep> steps;  // may be empty

    bool operator==(const ScenarioRecipe&) const = default;
};

struct ScenarioDefinition {
    std::string id;
    std::string title;
    ScenarioFamily family = ScenarioFamily::loading;
    ScenarioSource source = ScenarioSource::derived;
    std::optional<std::string> routePath;
    ScenarioApplyMode applyMode = ScenarioApplyMode::fullLoad;
    ScenarioAvailability availability = ScenarioAvailability::ready;
    std::optional<std::string> reason; // why the scenario is not ready
    std::vector<std::string> tags;     // required; may be empty
    std::optional<ScenarioRecipe> recipe;

    bool operator==(const ScenarioDefinition&) const = default;
};

// The scenarios of one route; identified by `routeItemID` when present,
// else by `routePath`.
struct RouteScenarioGroup {
    std::optional<std::string> routeItemID;
    std::string routePath;
    std::string routeTitle;
    std::vector<ScenarioDefinition> scenarios;

    const std::string& identity() const { return routeItemID ? *routeItemID : routePath; }

    bool operator==(const RouteScenarioGroup&) const = default;
};

struct ScenarioCatalogManifest {
    std::vector<RouteScenarioGroup> routeGroups;
    std::vector<ScenarioDefinition> globalScenarios; // listed outside any route group
    std::optional<std::string> manifestError;

    bool operator==(const ScenarioCatalogManifest&) const = default;
};

void fromJson(const Json& json, ScenarioRecipeStep& value);
Json toJson(const ScenarioRecipeStep& value);
void fromJson(const Json& json, ScenarioRecipe& value);
Json toJson(const ScenarioRecipe& value);
void fromJson(const Json& json, ScenarioDefinition& value);
Json toJson(const ScenarioDefinition& value);
void fromJson(const Json& json, RouteScenarioGroup& value);
Json toJson(const RouteScenarioGroup& value);
void fromJson(const Json& json, ScenarioCatalogManifest& value);
Json toJson(const ScenarioCatalogManifest& value);

} // namespace plivar
