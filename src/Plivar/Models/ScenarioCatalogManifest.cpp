/*
 * Decodes and encodes the scenario catalogue level by level: the manifest holds route groups and
 * global scenarios, a group holds scenarios, and a scenario may hold a recipe with its steps. Each
 * level reads its own keys, and asking the reader for a nested record or a vector of them brings
 * in that type's own `fromJson`. Only the recipe step does more than copy: its id is trimmed or
 * built from its other fields, which is what the text helpers serve.
 */
#include "Plivar/Models/ScenarioCatalogManifest.hpp"
#include "Support/Strings.hpp"

#include <glib.h>

#include <charconv>

namespace plivar {

namespace {

// GLib does not count U+0085 (next line) as space because Unicode classes it as a control
// character, so it is tested by itself.
bool isBlankCharacter(gunichar character)
{
    return g_unichar_isspace(character) || character == 0x85;
}

// Trims white space and line breaks, Unicode ones included, from both ends.
// Text that is not valid UTF-8 is trimmed of ASCII white space only.
std::string trimmed(const std::string& text)
{
    // This check has to come first: the GLib calls below that step through characters are defined
    // only for valid UTF-8. With an explicit length a NUL byte also counts as invalid, so such
    // text takes the ASCII path.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        const auto first = text.find_first_not_of(" \t\n\r\v\f");
        if (first == std::string::npos)
            return {};
        // A first non-blank byte exists here, so the search from the back finds one too. For "  ab
        // " the positions are 2 and 3, which gives a length of 2.
        return text.substr(first, text.find_last_not_of(" \t\n\r\v\f") - first + 1);
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && isBlankCharacter(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    // Steps back by whole characters, never into the middle of a multi-byte one. All-blank text
    // has already brought `begin` up to `end`, so the loop is skipped and the result is empty.
    while (end > begin) {
        const char* previous = g_utf8_find_prev_char(begin, end);
        if (!previous || !isBlankCharacter(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    return std::string(begin, end);
}

// The shortest decimal that reads back to the same number, with ".0" on
// whole numbers: 5 gives "5.0", 0.5 gives "0.5".
std::string shortestDecimal(double value)
{
    // The shortest form of a double takes at most 24 characters, so the buffer suffices.
    // `to_chars` ignores the locale, which keeps the decimal point a "." and the derived ids the
    // same on every system.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Text with an exponent is left as it is: 100000 comes out as "1e+05", which is shorter than
    // its plain form, and gets no ".0".
    if (text.find_first_of(".eEn") == std::string::npos) // n: "inf", "nan"
        text += ".0";
    return text;
}

} // namespace

// A field that is present but empty still adds its segment, such as "path=", so it differs from an
// absent one. Steps that differ only in their passwords get the same id.
std::string ScenarioRecipeStep::derivedId() const
{
    std::vector<std::string> segments { "type=" + type };
    if (path)
        segments.push_back("path=" + *path);
    if (selector)
        segments.push_back("selector=" + *selector);
    if (labels)
        segments.push_back("labels=" + joined(*labels, "|"));
    if (optionLabels)
        segments.push_back("options=" + joined(*optionLabels, "|"));
    if (value)
        segments.push_back("value=" + *value);
    if (email)
        segments.push_back("email=" + *email);
    if (password)
        segments.push_back("password=present");
    if (timeoutSeconds)
        segments.push_back("timeout=" + shortestDecimal(*timeoutSeconds));
    return joined(segments, ";");
}

void fromJson(const Json& json, ScenarioRecipeStep& value)
{
    ObjectReader reader(json);
    const auto declaredId = reader.optional<std::string>("id");
    value.type = reader.required<std::string>("type");
    value.path = reader.optional<std::string>("path");
    value.selector = reader.optional<std::string>("selector");
    value.labels = reader.optional<std::vector<std::string>>("labels");
    value.optionLabels = reader.optional<std::vector<std::string>>("optionLabels");
    value.value = reader.optional<std::string>("value");
    value.email = reader.optional<std::string>("email");
    value.password = reader.optional<std::string>("password");
    value.timeoutSeconds = reader.optional<double>("timeoutSeconds");

    // A missing id and a blank one both end up as an empty string here, so one test below covers
    // the two cases.
    std::string id = declaredId ? trimmed(*declaredId) : std::string();
    // Must stay after the reads above, since `derivedId` works from the fields already stored in
    // `value`. A step of type "click" with selector "#go" and the id " " gets
    // "type=click;selector=#go".
    value.id = id.empty() ? value.derivedId() : std::move(id);
}

// A derived id is written like a declared one, so the next decode takes it as declared and no
// longer builds it from the other fields.
Json toJson(const ScenarioRecipeStep& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("type", value.type)
        .set("path", value.path)
        .set("selector", value.selector)
        .set("labels", value.labels)
        .set("optionLabels", value.optionLabels)
        .set("value", value.value)
        .set("email", value.email)
        .set("password", value.password)
        .set("timeoutSeconds", value.timeoutSeconds)
        .take();
}

void fromJson(const Json& json, ScenarioRecipe& value)
{
    ObjectReader reader(json);
    value.initialPath = reader.optional<std::string>("initialPath");
    // An empty array is accepted, but a recipe without this key fails, and with it the scenario
    // that holds the recipe.
    value.steps = reader.required<std::vector<ScenarioRecipeStep>>("steps");
}

Json toJson(const ScenarioRecipe& value)
{
    return ObjectWriter().set("initialPath", value.initialPath).set("steps", value.steps).take();
}

void fromJson(const Json& json, ScenarioDefinition& value)
{
    ObjectReader reader(json);
    value.id = reader.required<std::string>("id");
    value.title = reader.required<std::string>("title");
    value.family = reader.required<ScenarioFamily>("family");
    value.source = reader.required<ScenarioSource>("source");
    value.routePath = reader.optional<std::string>("routePath");
    value.applyMode = reader.required<ScenarioApplyMode>("applyMode");
    value.availability = reader.required<ScenarioAvailability>("availability");
    value.reason = reader.optional<std::string>("reason");
    value.tags = reader.required<std::vector<std::string>>("tags");
    value.recipe = reader.optional<ScenarioRecipe>("recipe");
}

Json toJson(const ScenarioDefinition& value)
{
    return ObjectWriter()
        .set("id", value.id)
        .set("title", value.title)
        .set("family", value.family)
        .set("source", value.source)
        .set("routePath", value.routePath)
        .set("applyMode", value.applyMode)
        .set("availability", value.availability)
        .set("reason", value.reason)
        .set("tags", value.tags)
        .set("recipe", value.recipe)
        .take();
}

void fromJson(const Json& json, RouteScenarioGroup& value)
{
    ObjectReader reader(json);
    value.routeItemID = reader.optional<std::string>("routeItemID");
    value.routePath = reader.required<std::string>("routePath");
    value.routeTitle = reader.required<std::string>("routeTitle");
    value.scenarios = reader.required<std::vector<ScenarioDefinition>>("scenarios");
}

Json toJson(const RouteScenarioGroup& value)
{
    return ObjectWriter()
        .set("routeItemID", value.routeItemID)
        .set("routePath", value.routePath)
        .set("routeTitle", value.routeTitle)
        .set("scenarios", value.scenarios)
        .take();
}

void fromJson(const Json& json, ScenarioCatalogManifest& value)
{
    ObjectReader reader(json);
    value.routeGroups = reader.required<std::vector<RouteScenarioGroup>>("routeGroups");
    value.globalScenarios = reader.required<std::vector<ScenarioDefinition>>("globalScenarios");
    // An error text does not stand in for the lists: both arrays above are required even when the
    // engine reports one.
    value.manifestError = reader.optional<std::string>("manifestError");
}

Json toJson(const ScenarioCatalogManifest& value)
{
    return ObjectWriter()
        .set("routeGroups", value.routeGroups)
        .set("globalScenarios", value.globalScenarios)
        .set("manifestError", value.manifestError)
        .take();
}

} // namespace plivar
