#pragma once
// The user's settings as one JSON object in one file, the desktop's
// counterpart of a per-user key-value defaults store:
// `$PLIVAR_CONFIG_DIR/preferences.json` when that variable is set (tests),
// else `$XDG_CONFIG_HOME/plivar/preferences.json`, else
// `~/.config/plivar/preferences.json`.
//
// Nothing is cached: every read parses the file and every change is a
// read-modify-write that replaces the file atomically, so several instances
// on the same path (the preferences store, the settings window, the editor
// launcher) never undo each other's keys. A change that leaves the object as
// it was writes nothing.
//
// Never throws. A missing file reads as empty. A file that is not a JSON
// object reads as empty and, before the next write replaces it, is moved
// aside to `preferences.json.damaged` so the user's settings are not lost
// silently. A write that fails is logged and reported by returning false.
// Text that is not valid UTF-8 is written with U+FFFD in place of the bad
// bytes.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Json.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class JsonPreferencesFile {
public:
    static constexpr std::string_view fileName = "preferences.json";

    // The folder the file lives in, from `PLIVAR_CONFIG_DIR`, then
    // `XDG_CONFIG_HOME` (only when absolute) + "/plivar", then the home folder's
    // ".config/plivar".
    static std::string defaultDirectory(const Environment& environment);

    // The file at the default place for the process environment.
    static JsonPreferencesFile standard();

    explicit JsonPreferencesFile(std::string path);

    const std::string& path() const { return path_; }

    // The value under `key`; none when absent (or the file is unreadable).
    std::optional<Json> value(std::string_view key) const;
    // Typed reads: none when absent or of another JSON type.
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;

    bool setValue(std::string_view key, Json value);
    bool removeValue(std::string_view key);
    // Applies several changes to the whole object in one write.
    bool update(const std::function<void(Json& object)>& change);

    // The whole object as stored; empty when missing or damaged.
    Json load() const;

private:
    struct Contents {
        Json object = Json::object();
        bool damaged = false; // present but not a readable JSON object
    };
    Contents read() const;

    std::string path_;
};

} // namespace plivar
