/*
 * Reads and changes a JSON settings object held in one file, going back to disk on each call. The
 * typed getters build on value, which builds on read; setValue and removeValue are small callbacks
 * passed to update, the one place that writes. read reports damage separately from emptiness, and
 * update relies on that to keep a damaged file before replacing it. File errors are logged and
 * become an empty result or false.
 */
#include "Plivar/Services/JsonPreferencesFile.hpp"

#include "Support/AtomicFile.hpp"

#include <glib.h>
#include <glib/gstdio.h>

#include <exception>
#include <system_error>

namespace plivar {

std::string JsonPreferencesFile::defaultDirectory(const Environment& environment)
{
    if (auto configured = trimmedEnvironmentValue(environment, "PLIVAR_CONFIG_DIR"))
        return *configured;
    // Relative values of XDG_CONFIG_HOME are invalid and must be ignored.
    if (auto xdg = environmentValue(environment, "XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg + "/plivar";
    // An unset or empty HOME falls back to GLib's own lookup, so the path does not begin at
    // "/.config" by mistake.
    std::string home;
    if (auto fromEnvironment = environmentValue(environment, "HOME"); fromEnvironment && !fromEnvironment->empty())
        home = *fromEnvironment;
    else
        home = g_get_home_dir();
    return home + "/.config/plivar";
}

JsonPreferencesFile JsonPreferencesFile::standard()
{
    return JsonPreferencesFile(defaultDirectory(processEnvironment()) + "/" + std::string(fileName));
}

JsonPreferencesFile::JsonPreferencesFile(std::string path) : path_(std::move(path)) {}

JsonPreferencesFile::Contents JsonPreferencesFile::read() const
{
    Contents contents;
    std::optional<std::string> text;
    try {
        text = readTextFileIfPresent(path_);
    } catch (const std::exception& error) {
        g_warning("Cannot read preferences: %s", error.what());
        contents.damaged = true;
        return contents;
    }
    if (!text)
        return contents;
    // With exceptions off, malformed text yields a discarded value, which is not an object, so it
    // takes the same branch as valid JSON of another type, such as a bare array.
    Json parsed = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        contents.object = std::move(parsed);
    } else {
        g_warning("Preferences file %s is not a JSON object; ignoring it", path_.c_str());
        contents.damaged = true;
    }
    return contents;
}

Json JsonPreferencesFile::load() const
{
    return read().object;
}

std::optional<Json> JsonPreferencesFile::value(std::string_view key) const
{
    Json object = read().object;
    // read always supplies an object, even for a missing or damaged file, so the lookup needs no
    // type check.
    auto found = object.find(std::string(key));
    if (found == object.end())
        return std::nullopt;
    return std::move(*found);
}

std::optional<std::string> JsonPreferencesFile::stringValue(std::string_view key) const
{
    auto found = value(key);
    if (!found || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::vector<std::string>> JsonPreferencesFile::stringArray(std::string_view key) const
{
    auto found = value(key);
    if (!found || !found->is_array())
        return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(found->size());
    for (const auto& element : *found) {
        // One element of another type rejects the whole array: ["a", 1] gives nullopt, not a
        // shortened list.
        if (!element.is_string())
            return std::nullopt;
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

bool JsonPreferencesFile::setValue(std::string_view key, Json value)
{
    return update([&](Json& object) { object[std::string(key)] = std::move(value); });
}

bool JsonPreferencesFile::removeValue(std::string_view key)
{
    return update([&](Json& object) { object.erase(std::string(key)); });
}

bool JsonPreferencesFile::update(const std::function<void(Json& object)>& change)
{
    Contents contents = read();
    // The change is applied to a copy so that the object as read remains for the comparison below.
    Json changed = contents.object;
    change(changed);
    // Returning before any disk work means that removing an absent key creates no folder and
    // leaves even a damaged file where it is.
    if (changed == contents.object)
        return true;

    const auto slash = path_.rfind('/');
    // "a/b.json" gives "a" and a bare file name gives "."; a file directly under the root gives an
    // empty string, for which there is no folder to create.
    const std::string directory = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
    if (!directory.empty() && g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        g_warning("Cannot create the preferences folder %s: %s", directory.c_str(), g_strerror(errno));
        return false;
    }
    if (contents.damaged) {
        const std::string aside = path_ + ".damaged";
        // The move must precede the write, which would otherwise overwrite the only copy. The
        // existence test lets the save go on if the file has vanished since it was read.
        if (g_file_test(path_.c_str(), G_FILE_TEST_EXISTS) && g_rename(path_.c_str(), aside.c_str()) != 0) {
            // Replacing an unreadable file we could not keep would lose it for good.
            g_warning("Cannot move the damaged preferences file aside: %s", g_strerror(errno));
            return false;
        }
    }
    try {
        // The replace handler matters because the default one throws on invalid UTF-8, which would
        // make the whole save fail over one bad string.
        writeFileAtomically(path_, changed.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
    } catch (const std::exception& error) {
        g_warning("Cannot write preferences: %s", error.what());
        return false;
    }
    return true;
}

} // namespace plivar
