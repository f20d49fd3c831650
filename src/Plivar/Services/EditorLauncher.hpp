#pragma once
// Opens a project source file in the user's code editor at a line and
// column: "Open in Editor" on banners and in the history sidebar.
//
// Two editors are supported, Cursor and VS Code. Each is reached preferably
// through its command-line tool, which can jump to the exact line
// (`<tool> --goto file:line:col`), else through its installed application
// (a desktop file), which opens the file without the jump; when neither is
// found the file is revealed in the file manager. The user's preference
// ("editorPreference": "auto", "cursor", "vscode" or "finder") chooses
// among them; anything else, or nothing stored, means "auto". The same
// decision gives the one-sentence status shown in the settings window.
//
// Stateless: every call looks everything up again. Command-line tools are
// searched on PATH (absolute entries only: a relative entry would resolve
// against whatever the working directory happens to be), then in /usr/bin,
// /usr/local/bin, /snap/bin and ~/.local/bin, then inside the editor's own
// install directories. Processes are started from an argv, never a shell.
// Failures fall back silently: tool, then application, then file manager.
//
// Runs on the main loop; starting the editor is fire and forget.

#include "PlivarAutomationSupport/Environment.hpp"
#include "Support/Json.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plivar {

class ExternalURLOpening;

namespace EditorLauncher {

// The stored preference; texts "auto", "cursor", "vscode", "finder"
// (toString / parseEnum). `finder` always reveals files in the file
// manager. Any other text parses as none.
enum class Preference {
    auto_,
    cursor,
    vscode,
    finder,
};

enum class Editor {
    cursor,
    vscode,
};

// "cursor" / "code".
std::string_view commandName(Editor editor);
// "Cursor" / "VS Code".
std::string_view displayName(Editor editor);
// The desktop-file ids under which the editor's application is installed,
// most common first.
const std::vector<std::string>& desktopFileNames(Editor editor);
// The folder under a data directory (/usr/share/code) that an install of the
// editor occupies; its command-line tool sits in its "bin" folder.
std::string_view installDirectoryName(Editor editor);

// The outcome of the decision: run the editor's tool, open the file with the
// editor's application, or reveal it in the file manager.
struct LaunchTarget {
    enum class Kind {
        command,
        application,
        finder,
    };

    Kind kind = Kind::finder;
    // Meaningless for `finder`, where it is always `cursor`.
    Editor editor = Editor::cursor;

    static LaunchTarget command(Editor editor) { return {Kind::command, editor}; }
    static LaunchTarget application(Editor editor) { return {Kind::application, editor}; }
    static LaunchTarget finder() { return {}; }

    bool operator==(const LaunchTarget&) const = default;
};

// Looks an editor up: a path, or none when it is not installed.
using EditorProbe = std::function<std::optional<std::string>(Editor)>;

// The decision. Probes run at most once each, in this order, stopping at
// the first hit: for "cursor" (or "vscode") that editor's tool, then its
// application; for "finder" nothing; for "auto" Cursor's tool, VS Code's
// tool, Cursor's application, VS Code's application.
LaunchTarget launchTarget(const std::optional<std::string>& preferenceValue,
                          const EditorProbe& commandPathForEditor,
                          const EditorProbe& applicationURLForEditor);
// The same with the real probes over the process environment.
LaunchTarget launchTarget(const std::optional<std::string>& preferenceValue);

// The settings window's sentence about what "Open in Editor" will do.
std::string preferenceStatusMessage(const std::optional<std::string>& preferenceValue,
                                    const EditorProbe& commandPathForEditor,
                                    const EditorProbe& applicationURLForEditor);
std::string preferenceStatusMessage(const std::optional<std::string>& preferenceValue);

// The editor's command-line tool: commandPath(commandName(editor),
// editorCommandCandidates(editor, environment), environment).
std::optional<std::string> commandPathForEditor(Editor editor, const Environment& environment = processEnvironment());

// The first of editorApplicationCandidates that is a regular file.
std::optional<std::string> applicationURLForEditor(Editor editor, const Environment& environment = processEnvironment());

// Where the editor's desktop file may be: for each of its desktop-file ids,
// "<data dir>/applications/<id>" for $XDG_DATA_HOME (default ~/.local/share)
// and then each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
// Relative directories are skipped.
std::vector<std::string> editorApplicationCandidates(Editor editor, const Environment& environment);

// The tool inside the editor's install directories, whether or not they
// exist: "<data dir>/<install dir>/bin/<tool>" for the same data directories.
std::vector<std::string> editorCommandCandidates(Editor editor, const Environment& environment);

// The first executable regular file among, in order: each absolute PATH
// entry (blanks trimmed, empty entries dropped) joined with `name`;
// /usr/bin, /usr/local/bin and /snap/bin joined with `name`; "$HOME/.local/bin/"
// followed by `name` when HOME is an absolute path; `additionalCandidates`.
// Each path is tried once, and only absolute paths are tried.
std::optional<std::string> commandPath(const std::string& name,
                                       const std::vector<std::string>& additionalCandidates,
                                       const Environment& environment);

// `file` when something exists there, else its nearest existing ancestor;
// none when not even "/" exists. `file` is an absolute path.
std::optional<std::string> existingEditorTargetURL(const std::string& file);

// What the launcher asks of the desktop. `systemOperations` gives the real
// ones; tests record instead.
struct Operations {
    // Starts `executable` with `arguments` (argv, no shell), inheriting the
    // environment without test secrets; true when the process started.
    std::function<bool(const std::string& executable, const std::vector<std::string>& arguments)> startProcess;
    // Opens `target` with the application of the desktop file
    // `applicationFile`; true when the application was started.
    std::function<bool(const std::string& applicationFile, const std::string& target)> openWithApplication;
    // Shows `path` selected in a file-manager window.
    std::function<void(const std::string& path)> revealInFileManager;
};

// The desktop's operations. Revealing asks the file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems); when no file manager answers,
// the folder (the item's own folder for a file, the item itself for a
// folder) is opened through `folderOpener`, which is kept alive for the call.
Operations systemOperations(std::shared_ptr<ExternalURLOpening> folderOpener);

// The settings key of the preference, written by the settings window.
inline constexpr std::string_view preferenceKey = "editorPreference";

// The preference as stored in the user's settings file; none when unset or
// not text.
std::optional<std::string> storedPreferenceValue();

// Opens `file` (absolute) at `line` and `col` (1-based, used as given) as
// `preferenceValue` decides, with the tool's "--goto file:line:col".
void open(const std::string& file,
          std::int64_t line,
          std::int64_t col,
          const std::optional<std::string>& preferenceValue,
          const Operations& operations,
          const Environment& environment = processEnvironment());

// The same with the stored preference and the process environment.
void open(const std::string& file, std::int64_t line, std::int64_t col, const Operations& operations);

// Opens the nearest existing item of `file` with the editor's application;
// false when the application or the item cannot be found, or the
// application does not start.
bool openInEditorApplication(Editor editor,
                             const std::string& file,
                             const Operations& operations,
                             const Environment& environment = processEnvironment());

// Reveals the nearest existing item of `file`; does nothing without one.
void openInFinder(const std::string& file, const Operations& operations);

} // namespace EditorLauncher

template <>
struct EnumStrings<EditorLauncher::Preference> {
    static constexpr std::array entries{
        std::pair{EditorLauncher::Preference::auto_, std::string_view("auto")},
        std::pair{EditorLauncher::Preference::cursor, std::string_view("cursor")},
        std::pair{EditorLauncher::Preference::vscode, std::string_view("vscode")},
        std::pair{EditorLauncher::Preference::finder, std::string_view("finder")},
    };
};

} // namespace plivar
