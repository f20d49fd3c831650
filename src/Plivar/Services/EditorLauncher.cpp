/*
 * Opens a file in a code editor, or shows it in the file manager when no editor can take it. The
 * preference and two probes, one for an editor's command and one for its desktop entry, go into
 * launchTarget, whose answer open() carries out through the callbacks in Operations. Each failed
 * step falls back to a weaker one: command at an exact position, then desktop application, then
 * reveal. Lookups read an Environment passed in, whereas the launching code takes the variables it
 * strips from the real process environment. Revealing is asynchronous and reports nothing back to
 * the caller.
 */
#include "Plivar/Services/EditorLauncher.hpp"

#include "Plivar/Engine/ToolLocations.hpp"
#include "Plivar/Interfaces/ExternalURLOpening.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace plivar::EditorLauncher {

namespace {

constexpr std::string_view kOpenInEditor = "\"Open in Editor\"";

bool isAbsolute(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}

// Adds a slash only when the directory doesn't already end in one, so "/usr/" and "/usr" both give
// "/usr/bin" for "bin". An empty directory yields a path under the root.
std::string joinPath(std::string_view directory, std::string_view component)
{
    std::string joined(directory);
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += component;
    return joined;
}

// Splits a colon-separated list of directories, trimming each entry and
// dropping the empty and relative ones.
std::vector<std::string> absoluteDirectoryList(std::string_view list)
{
    std::vector<std::string> directories;
    std::size_t start = 0;
    // The bound includes list.size() so that the last entry, which has no colon after it, is also
    // handled; start then becomes size + 1 and ends the loop. For example "/a::b:/c" gives "/a"
    // and "/c".
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string_view::npos)
            end = list.size();
        auto entry = trimWhitespaceAndNewlines(list.substr(start, end - start));
        if (isAbsolute(entry))
            directories.push_back(std::move(entry));
        start = end + 1;
    }
    return directories;
}

std::optional<std::string> absoluteHome(const Environment& environment)
{
    auto home = trimmedEnvironmentValue(environment, "HOME");
    if (!home || !isAbsolute(*home))
        return std::nullopt;
    return home;
}

// $XDG_DATA_HOME, then $XDG_DATA_DIRS, with the defaults of the XDG base
// directory rules.
std::vector<std::string> dataDirectories(const Environment& environment)
{
    std::vector<std::string> directories;
    auto dataHome = trimmedEnvironmentValue(environment, "XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset and falls through to the home directory. With
    // neither usable, the list starts with the system directories.
    if (dataHome && isAbsolute(*dataHome))
        directories.push_back(*dataHome);
    else if (auto home = absoluteHome(environment))
        directories.push_back(joinPath(*home, ".local/share"));

    auto dataDirs = trimmedEnvironmentValue(environment, "XDG_DATA_DIRS");
    // The defaults apply only when the variable has no value. One that holds nothing but relative
    // entries adds no directories at all.
    auto system = absoluteDirectoryList(dataDirs.value_or("/usr/local/share:/usr/share"));
    directories.insert(directories.end(), system.begin(), system.end());
    return directories;
}

// Directories usually carry the execute bit too, so the regular-file test is what keeps a folder
// named like the tool from being accepted.
bool isExecutableFile(const std::string& path)
{
    return g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) && g_file_test(path.c_str(), G_FILE_TEST_IS_EXECUTABLE);
}

// A missing preference and an unrecognised one both end up as auto_, so callers never have to
// handle a bad stored value.
Preference effectivePreference(const std::optional<std::string>& preferenceValue)
{
    return parseEnum<Preference>(preferenceValue.value_or("auto")).value_or(Preference::auto_);
}

EditorProbe defaultCommandProbe()
{
    return [](Editor editor) { return commandPathForEditor(editor); };
}

EditorProbe defaultApplicationProbe()
{
    return [](Editor editor) { return applicationURLForEditor(editor); };
}

// Tests the command before the application, in the same order as `single` in launchTarget. The two
// must stay in step, or the message would promise something other than what open() does.
std::string singleEditorStatus(Editor editor, const EditorProbe& commandProbe, const EditorProbe& applicationProbe)
{
    const std::string name(displayName(editor));
    if (commandProbe(editor))
        return name + " is available and will be used for " + std::string(kOpenInEditor) + ".";
    if (applicationProbe(editor))
        return name + " is installed, but its CLI isn\u2019t available. Plivar will open files there without jumping to the exact line.";
    return name + " wasn\u2019t found on this computer. Plivar will reveal files in the file manager instead.";
}

// Test secrets never reach a child process.
bool isSecretVariable(std::string_view name)
{
    return name.starts_with("PLIVAR_") && name.find("PASSWORD") != std::string_view::npos;
}

// Reads the process's own environment because that is what a child inherits; the Environment used
// for lookups may differ from it.
std::vector<std::string> secretVariableNames()
{
    std::vector<std::string> names;
    for (const auto& [name, value] : processEnvironment()) {
        if (isSecretVariable(name))
            names.push_back(name);
    }
    return names;
}

// Success means only that the process was started. An editor that starts and then fails still
// counts as launched, so no fallback follows.
bool startDetachedProcess(const std::string& executable, const std::vector<std::string>& arguments)
{
    // The array borrows its pointers from `executable` and `arguments`, which outlive the spawn
    // call, and has to end with a null pointer.
    std::vector<const gchar*> argv;
    argv.push_back(executable.c_str());
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    for (const auto& name : secretVariableNames())
        g_subprocess_launcher_unsetenv(launcher, name.c_str());
    GError* error = nullptr;
    // GLib reaps the child when it exits; nobody waits for it here.
    GSubprocess* process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);
    if (!process) {
        g_error_free(error);
        return false;
    }
    // Dropping the last reference here doesn't stop the child, which goes on running by itself.
    g_object_unref(process);
    return true;
}

bool launchDesktopApplication(const std::string& applicationFile, const std::string& target)
{
    GDesktopAppInfo* application = g_desktop_app_info_new_from_filename(applicationFile.c_str());
    if (!application)
        return false;
    GAppLaunchContext* context = g_app_launch_context_new();
    for (const auto& name : secretVariableNames())
        g_app_launch_context_unsetenv(context, name.c_str());
    GFile* file = g_file_new_for_path(target.c_str());
    // A one-element list on the stack is enough, since the launch call doesn't keep it. It must
    // not be passed to g_list_free.
    GList files{file, nullptr, nullptr};
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(application), &files, context, &error);
    if (error)
        g_error_free(error);
    g_object_unref(file);
    g_object_unref(context);
    g_object_unref(application);
    return launched;
}

// State carried through the chain of D-Bus callbacks. It lives on the heap, and whichever callback
// is pending owns it; the shared pointer keeps the opener alive even if the Operations object that
// started the reveal is gone.
struct RevealRequest {
    std::string path;
    std::shared_ptr<ExternalURLOpening> folderOpener;
};

// The fallback when no file manager takes the D-Bus call: open the folder
// that holds the item (or the item itself when it is a folder).
void openEnclosingFolder(const RevealRequest& request)
{
    if (!request.folderOpener)
        return;
    std::string folder = request.path;
    if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
        gchar* parent = g_path_get_dirname(folder.c_str());
        folder = parent;
        g_free(parent);
    }
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    request.folderOpener->openURL(uri);
    g_free(uri);
}

// Last step of a reveal. Taking ownership on the first line frees the request on both the success
// and the failure path.
void onShowItemsFinished(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* error = nullptr;
    if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error)) {
        g_variant_unref(reply);
        return;
    }
    g_error_free(error);
    openEnclosingFolder(*request);
}

// Second step of a reveal, run once the session bus is available or has failed. Every early exit
// opens the folder instead, so a missing bus still shows the user something.
void onSessionBus(GObject*, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        g_error_free(error);
        openEnclosingFolder(*request);
        return;
    }
    gchar* uri = g_filename_to_uri(request->path.c_str(), nullptr, nullptr);
    if (!uri) {
        g_object_unref(bus);
        openEnclosingFolder(*request);
        return;
    }
    // The "^as" format reads a null-terminated array, hence the trailing null pointer.
    const gchar* uris[] = {uri, nullptr};
    // The strings are copied into the message, so `uri` can be freed straight afterwards.
    // release() hands the request to onShowItemsFinished, which must run for it to be deleted.
    g_dbus_connection_call(bus,
                           "org.freedesktop.FileManager1",
                           "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1",
                           "ShowItems",
                           g_variant_new("(^ass)", uris, ""),
                           nullptr,
                           G_DBUS_CALL_FLAGS_NONE,
                           -1,
                           nullptr,
                           onShowItemsFinished,
                           request.release());
    g_free(uri);
    g_object_unref(bus);
}

} // namespace

std::string_view commandName(Editor editor)
{
    return editor == Editor::cursor ? "cursor" : "code";
}

std::string_view displayName(Editor editor)
{
    return editor == Editor::cursor ? "Cursor" : "VS Code";
}

// The order matters: editorApplicationCandidates tries the names from first to last.
const std::vector<std::string>& desktopFileNames(Editor editor)
{
    // Native packages, then the Snap and Flatpak exports.
    static const std::vector<std::string> cursor{"cursor.desktop"};
    static const std::vector<std::string> vscode{"code.desktop", "code_code.desktop", "com.visualstudio.code.desktop"};
    return editor == Editor::cursor ? cursor : vscode;
}

std::string_view installDirectoryName(Editor editor)
{
    return editor == Editor::cursor ? "cursor" : "code";
}

LaunchTarget launchTarget(const std::optional<std::string>& preferenceValue,
                          const EditorProbe& commandPathForEditor,
                          const EditorProbe& applicationURLForEditor)
{
    // An explicitly chosen editor is never swapped for the other one. If Cursor is chosen and only
    // VS Code is installed, the result is the file manager.
    const auto single = [&](Editor editor) {
        if (commandPathForEditor(editor))
            return LaunchTarget::command(editor);
        if (applicationURLForEditor(editor))
            return LaunchTarget::application(editor);
        return LaunchTarget::finder();
    };
    switch (effectivePreference(preferenceValue)) {
    case Preference::cursor: return single(Editor::cursor);
    case Preference::vscode: return single(Editor::vscode);
    case Preference::finder: return LaunchTarget::finder();
    case Preference::auto_: break;
    }
    // Both commands are tried before either application, because only a command can jump to a
    // line. With Cursor present only as an application and VS Code as a command, VS Code wins.
    if (commandPathForEditor(Editor::cursor))
        return LaunchTarget::command(Editor::cursor);
    if (commandPathForEditor(Editor::vscode))
        return LaunchTarget::command(Editor::vscode);
    if (applicationURLForEditor(Editor::cursor))
        return LaunchTarget::application(Editor::cursor);
    if (applicationURLForEditor(Editor::vscode))
        return LaunchTarget::application(Editor::vscode);
    return LaunchTarget::finder();
}

LaunchTarget launchTarget(const std::optional<std::string>& preferenceValue)
{
    return launchTarget(preferenceValue, defaultCommandProbe(), defaultApplicationProbe());
}

std::string preferenceStatusMessage(const std::optional<std::string>& preferenceValue,
                                    const EditorProbe& commandPathForEditor,
                                    const EditorProbe& applicationURLForEditor)
{
    switch (effectivePreference(preferenceValue)) {
    case Preference::cursor: return singleEditorStatus(Editor::cursor, commandPathForEditor, applicationURLForEditor);
    case Preference::vscode: return singleEditorStatus(Editor::vscode, commandPathForEditor, applicationURLForEditor);
    case Preference::finder: return std::string(kOpenInEditor) + " will reveal files in the file manager.";
    case Preference::auto_: break;
    }
    // Asking launchTarget itself keeps the message for automatic choice equal to what open() would
    // pick with the same probes.
    const auto target = launchTarget(preferenceValue, commandPathForEditor, applicationURLForEditor);
    const std::string name(displayName(target.editor));
    switch (target.kind) {
    case LaunchTarget::Kind::command: return "Plivar will auto-open files in " + name + ".";
    case LaunchTarget::Kind::application:
        return "Plivar will open files in " + name + ". Install the " + name + " CLI if you want exact line jumps.";
    case LaunchTarget::Kind::finder: break;
    }
    return "No supported editor CLI was found. Plivar will reveal files in the file manager.";
}

std::string preferenceStatusMessage(const std::optional<std::string>& preferenceValue)
{
    return preferenceStatusMessage(preferenceValue, defaultCommandProbe(), defaultApplicationProbe());
}

std::optional<std::string> commandPathForEditor(Editor editor, const Environment& environment)
{
    return commandPath(std::string(commandName(editor)), editorCommandCandidates(editor, environment), environment);
}

// Despite the name, the result is the plain path of a desktop entry file, which
// launchDesktopApplication later loads by file name.
std::optional<std::string> applicationURLForEditor(Editor editor, const Environment& environment)
{
    for (const auto& candidate : editorApplicationCandidates(editor, environment)) {
        if (g_file_test(candidate.c_str(), G_FILE_TEST_IS_REGULAR))
            return candidate;
    }
    return std::nullopt;
}

// File names form the outer loop, so "code.desktop" is looked for in every data directory before
// "code_code.desktop" is tried in the first.
std::vector<std::string> editorApplicationCandidates(Editor editor, const Environment& environment)
{
    const auto directories = dataDirectories(environment);
    std::vector<std::string> candidates;
    for (const auto& desktopFile : desktopFileNames(editor)) {
        for (const auto& directory : directories)
            candidates.push_back(joinPath(joinPath(directory, "applications"), desktopFile));
    }
    return candidates;
}

// Covers commands kept inside an editor's own install folder. The data directory "/usr/share"
// gives "/usr/share/code/bin/code" for VS Code.
std::vector<std::string> editorCommandCandidates(Editor editor, const Environment& environment)
{
    std::vector<std::string> candidates;
    for (const auto& directory : dataDirectories(environment)) {
        const auto bin = joinPath(joinPath(directory, installDirectoryName(editor)), "bin");
        candidates.push_back(joinPath(bin, commandName(editor)));
    }
    return candidates;
}

// Earlier sources win: PATH, then the system tool folders, then ~/.local/bin, then the caller's
// extra candidates. An unset PATH just leaves out the first group.
std::optional<std::string> commandPath(const std::string& name,
                                       const std::vector<std::string>& additionalCandidates,
                                       const Environment& environment)
{
    std::vector<std::string> candidates;
    if (auto path = environmentValue(environment, "PATH")) {
        for (const auto& directory : absoluteDirectoryList(*path))
            candidates.push_back(joinPath(directory, name));
    }
    for (const auto& directory : systemToolFolders(environment, {"/usr/bin", "/usr/local/bin", "/snap/bin"}))
        candidates.push_back(joinPath(directory, name));
    if (auto home = absoluteHome(environment))
        candidates.push_back(joinPath(joinPath(*home, ".local/bin"), name));
    candidates.insert(candidates.end(), additionalCandidates.begin(), additionalCandidates.end());

    std::set<std::string> tried;
    for (const auto& candidate : candidates) {
        // insert() reports false for a path already seen, so a folder listed by several sources is
        // checked on disk once, at its earliest position.
        if (!isAbsolute(candidate) || !tried.insert(candidate).second)
            continue;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

// Climbs to the nearest path that exists. If only "/w" is left of "/w/src/a.css", the result is
// "/w", so the user lands near a deleted file.
std::optional<std::string> existingEditorTargetURL(const std::string& file)
{
    std::string current = file;
    while (!g_file_test(current.c_str(), G_FILE_TEST_EXISTS)) {
        gchar* parent = g_path_get_dirname(current.c_str());
        std::string next(parent);
        g_free(parent);
        // The root is its own parent; without this test, a path whose top can't be found would
        // loop forever.
        if (next == current)
            return std::nullopt;
        current = std::move(next);
    }
    return current;
}

Operations systemOperations(std::shared_ptr<ExternalURLOpening> folderOpener)
{
    Operations operations;
    operations.startProcess = startDetachedProcess;
    operations.openWithApplication = launchDesktopApplication;
    operations.revealInFileManager = [folderOpener = std::move(folderOpener)](const std::string& path) {
        // Starts the reveal and returns at once. The new request belongs to onSessionBus, and the
        // callbacks need a running main loop to be delivered.
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, onSessionBus, new RevealRequest{path, folderOpener});
    };
    return operations;
}

// The line and column matter only for the command route; the other two open or reveal the path
// alone.
void open(const std::string& file,
          std::int64_t line,
          std::int64_t col,
          const std::optional<std::string>& preferenceValue,
          const Operations& operations,
          const Environment& environment)
{
    // The probes capture the given environment, so the decision and the later lookups search the
    // same places.
    const auto target = launchTarget(
        preferenceValue,
        [&](Editor editor) { return commandPathForEditor(editor, environment); },
        [&](Editor editor) { return applicationURLForEditor(editor, environment); });

    switch (target.kind) {
    case LaunchTarget::Kind::command: {
        // Searched again: the tool may have gone since the decision.
        const auto tool = commandPathForEditor(target.editor, environment);
        if (!tool) {
            openInFinder(file, operations);
            return;
        }
        const auto location = file + ":" + std::to_string(line) + ":" + std::to_string(col);
        if (operations.startProcess(*tool, {"--goto", location}))
            return;
        // Reached only when the process could not be started; the application is then tried before
        // the file manager.
        if (!openInEditorApplication(target.editor, file, operations, environment))
            openInFinder(file, operations);
        return;
    }
    case LaunchTarget::Kind::application:
        if (!openInEditorApplication(target.editor, file, operations, environment))
            openInFinder(file, operations);
        return;
    case LaunchTarget::Kind::finder:
        openInFinder(file, operations);
        return;
    }
}

// Returns the raw stored text. Checking it is left to effectivePreference, so an unknown value is
// harmless here.
std::optional<std::string> storedPreferenceValue()
{
    return JsonPreferencesFile::standard().stringValue(preferenceKey);
}

void open(const std::string& file, std::int64_t line, std::int64_t col, const Operations& operations)
{
    open(file, line, col, storedPreferenceValue(), operations);
}

// Returns false when the editor has no desktop entry, when nothing on the file's path exists, or
// when the launch fails. It never reveals the file itself; open() does that on false.
bool openInEditorApplication(Editor editor,
                             const std::string& file,
                             const Operations& operations,
                             const Environment& environment)
{
    const auto application = applicationURLForEditor(editor, environment);
    if (!application)
        return false;
    const auto target = existingEditorTargetURL(file);
    if (!target)
        return false;
    return operations.openWithApplication(*application, *target);
}

// Does nothing when neither the file nor a parent of it exists.
void openInFinder(const std::string& file, const Operations& operations)
{
    if (auto target = existingEditorTargetURL(file))
        operations.revealInFileManager(*target);
}

} // namespace plivar::EditorLauncher
