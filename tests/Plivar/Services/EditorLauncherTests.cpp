/*
 * Checks how a file is opened in the user's editor, from the decision down to the processes
 * started. The preference and two probes, one for command-line tools and one for applications,
 * give a launch target and a status message. Opening then runs one of three operations and falls
 * back from tool to application to file manager. The first groups of tests script the probes or
 * build small folder trees in temporary directories, the next record the operations, and the last
 * run the real ones against a shell script.
 */
#include "Plivar/Services/EditorLauncher.hpp"

#include "Fakes/FakeURLOpener.hpp"
#include "Fakes/ScopedEnvironmentVariable.hpp"
#include "Plivar/Services/JsonPreferencesFile.hpp"
#include "Support/Async.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace plivar {
namespace {

using namespace EditorLauncher;
using testing_support::ScopedEnvironmentVariable;

// ---------------------------------------------------------------------------
// Helpers

void makeDirectory(const std::string& path)
{
    // An existing folder counts as success. A failed ASSERT returns only from this helper, not
    // from the test, and needs the helper to return void.
    ASSERT_EQ(g_mkdir_with_parents(path.c_str(), 0700), 0) << path;
}

// A file at `path` (folders created) with the given mode.
void makeFile(const std::string& path, const std::string& contents, mode_t mode)
{
    // GLib allocates the returned string and the caller has to release it with g_free.
    gchar* folder = g_path_get_dirname(path.c_str());
    makeDirectory(folder);
    g_free(folder);
    writeFileAtomically(path, contents);
    // The mode is set in a separate step after writing, so it is exact and doesn't depend on the
    // umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

void makeExecutable(const std::string& path, const std::string& script = "#!/bin/sh\nexit 0\n")
{
    makeFile(path, script, 0755);
}

// A tool name nobody has installed, so machine-wide folders such as
// /usr/bin never interfere.
std::string uniqueToolName()
{
    // The process id keeps parallel test runs apart, and the counter keeps the tests within one
    // run apart.
    static int counter = 0;
    return "plivar-test-tool-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// ---------------------------------------------------------------------------
// The decision and its status line, with scripted probes.

struct Installed {
    // The tables below fill these flags by position: both tools first, then both applications,
    // with Cursor before VS Code each time. Changing the order would silently change what the
    // cases mean.
    bool cursorTool = false;
    bool vscodeTool = false;
    bool cursorApp = false;
    bool vscodeApp = false;
};

// Answers the probes from fixed flags and logs every question. Tools and applications share one
// log, so the order between the two kinds can be checked too.
struct ScriptedProbes {
    Installed installed;
    std::vector<std::string> calls;

    EditorProbe command()
    {
        // The probe refers back to this object, so the object must outlive it and must not be
        // moved or copied in between.
        return [this](Editor editor) -> std::optional<std::string> {
            calls.push_back("command:" + std::string(commandName(editor)));
            const bool found = editor == Editor::cursor ? installed.cursorTool : installed.vscodeTool;
            return found ? std::optional<std::string>("/bin/" + std::string(commandName(editor))) : std::nullopt;
        };
    }
    EditorProbe application()
    {
        return [this](Editor editor) -> std::optional<std::string> {
            calls.push_back("application:" + std::string(commandName(editor)));
            const bool found = editor == Editor::cursor ? installed.cursorApp : installed.vscodeApp;
            return found ? std::optional<std::string>("/apps/" + std::string(commandName(editor)) + ".desktop")
                         : std::nullopt;
        };
    }
};

// The message is a second result of the same preference and flags, kept in the row so that
// decision and wording can't drift apart.
struct DecisionCase {
    std::optional<std::string> preference;
    Installed installed;
    LaunchTarget expected;
    std::vector<std::string> probes;
    std::string message;
};

TEST(EditorLauncherDecision, FollowsThePreferenceAndProbesEachOnceInOrder)
{
    const Installed everything{true, true, true, true};
    const Installed nothing{};
    const Installed appsOnly{false, false, true, true};
    // "auto" asks for both tools before any application, because only a tool can jump to a line:
    // with VS Code's tool and Cursor's application present, VS Code wins. A named editor never
    // falls back to the other one: "cursor" with only VS Code installed ends at the file manager.
    // "Cursor" with a capital is unknown text and behaves as "auto". "finder" asks nothing.
    const std::vector<DecisionCase> cases{
        {"auto", everything, LaunchTarget::command(Editor::cursor), {"command:cursor"},
         "Plivar will auto-open files in Cursor."},
        {"auto", {false, true, true, true}, LaunchTarget::command(Editor::vscode), {"command:cursor", "command:code"},
         "Plivar will auto-open files in VS Code."},
        {"auto", appsOnly, LaunchTarget::application(Editor::cursor),
         {"command:cursor", "command:code", "application:cursor"},
         "Plivar will open files in Cursor. Install the Cursor CLI if you want exact line jumps."},
        {"auto", {false, false, false, true}, LaunchTarget::application(Editor::vscode),
         {"command:cursor", "command:code", "application:cursor", "application:code"},
         "Plivar will open files in VS Code. Install the VS Code CLI if you want exact line jumps."},
        {"auto", nothing, LaunchTarget::finder(),
         {"command:cursor", "command:code", "application:cursor", "application:code"},
         "No supported editor CLI was found. Plivar will reveal files in the file manager."},
        // Nothing stored and unknown text both mean "auto".
        {std::nullopt, appsOnly, LaunchTarget::application(Editor::cursor),
         {"command:cursor", "command:code", "application:cursor"},
         "Plivar will open files in Cursor. Install the Cursor CLI if you want exact line jumps."},
        {"Cursor", {false, true, false, false}, LaunchTarget::command(Editor::vscode), {"command:cursor", "command:code"},
         "Plivar will auto-open files in VS Code."},
        {"cursor", everything, LaunchTarget::command(Editor::cursor), {"command:cursor"},
         "Cursor is available and will be used for \"Open in Editor\"."},
        {"cursor", appsOnly, LaunchTarget::application(Editor::cursor), {"command:cursor", "application:cursor"},
         "Cursor is installed, but its CLI isn\u2019t available. Plivar will open files there without jumping to "
         "the exact line."},
        {"cursor", {false, true, false, true}, LaunchTarget::finder(), {"command:cursor", "application:cursor"},
         "Cursor wasn\u2019t found on this computer. Plivar will reveal files in the file manager instead."},
        {"vscode", everything, LaunchTarget::command(Editor::vscode), {"command:code"},
         "VS Code is available and will be used for \"Open in Editor\"."},
        {"vscode", appsOnly, LaunchTarget::application(Editor::vscode), {"command:code", "application:code"},
         "VS Code is installed, but its CLI isn\u2019t available. Plivar will open files there without jumping to "
         "the exact line."},
        {"vscode", {true, false, true, false}, LaunchTarget::finder(), {"command:code", "application:code"},
         "VS Code wasn\u2019t found on this computer. Plivar will reveal files in the file manager instead."},
        {"finder", everything, LaunchTarget::finder(), {},
         "\"Open in Editor\" will reveal files in the file manager."},
    };

    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.preference.value_or("<none>") + " / " + testCase.message);
        ScriptedProbes probes{testCase.installed, {}};
        EXPECT_EQ(launchTarget(testCase.preference, probes.command(), probes.application()), testCase.expected);
        // Comparing the whole log shows that probing stops at the first hit and that no editor is
        // asked twice.
        EXPECT_EQ(probes.calls, testCase.probes);

        // A fresh recorder gives the message its own probes, so the log compared above is left
        // alone.
        ScriptedProbes messageProbes{testCase.installed, {}};
        EXPECT_EQ(preferenceStatusMessage(testCase.preference, messageProbes.command(), messageProbes.application()),
                  testCase.message);
    }
}

TEST(EditorLauncherDecision, StoredPreferenceIsReadFromTheSettingsFile)
{
    TempDirectory config;
    // Declared after the directory, so it is destroyed first and the variable never outlives the
    // folder it points to within this test.
    ScopedEnvironmentVariable configDirectory("PLIVAR_CONFIG_DIR", config.path());
    EXPECT_EQ(storedPreferenceValue(), std::nullopt);
    JsonPreferencesFile::standard().setValue(preferenceKey, Json("finder"));
    EXPECT_EQ(storedPreferenceValue(), "finder");
    // A stored value of the wrong type reads as nothing stored rather than as an error or as the
    // text "3".
    JsonPreferencesFile::standard().setValue(preferenceKey, Json(3));
    EXPECT_EQ(storedPreferenceValue(), std::nullopt);
}

TEST(EditorLauncherDecision, PreferenceTextsRoundTrip)
{
    // Walks the table of entries itself, so a preference added there is covered without touching
    // this test.
    for (const auto& [preference, text] : EnumStrings<Preference>::entries) {
        EXPECT_EQ(toString(preference), text);
        EXPECT_EQ(parseEnum<Preference>(text), preference);
    }
    // Parsing is exact, with no folding of case and no default for empty text. The fallback to
    // "auto" happens later, in the decision.
    EXPECT_EQ(parseEnum<Preference>("Auto"), std::nullopt);
    EXPECT_EQ(parseEnum<Preference>(""), std::nullopt);
}

// ---------------------------------------------------------------------------
// Searching for a command-line tool, with real files.

class CommandSearch : public testing::Test {
protected:
    TempDirectory root;
    // Made anew for each test, because the fixture is constructed once per test.
    std::string tool = uniqueToolName();
};

TEST_F(CommandSearch, PathIsTrimmedDeduplicatedAndSearchedInOrder)
{
    // This folder exists but holds no tool at first, so the search has to pass over it and go on
    // to the second.
    const auto first = root.filePath("first");
    const auto second = root.filePath("second");
    makeDirectory(first);
    makeExecutable(second + "/" + tool);
    const auto later = root.filePath("later/" + tool);
    makeExecutable(later);

    // One text holds several oddities: spaces, a tab and a newline around entries, an empty entry
    // between two colons, and the first folder repeated with a slash at its end. Without trimming,
    // the last entry would carry the newline and the tool would not be found.
    const Environment environment{{"PATH", " " + first + " ::\t" + first + "/:" + second + "\n"}};
    EXPECT_EQ(commandPath(tool, {later}, environment), second + "/" + tool);

    // A PATH entry wins over every later candidate.
    makeExecutable(first + "/" + tool);
    EXPECT_EQ(commandPath(tool, {later}, environment), first + "/" + tool);
}

TEST_F(CommandSearch, RelativePathEntriesAreSkipped)
{
    // The tool sits in "bin" below the working directory; a relative PATH
    // entry must not find it there.
    makeExecutable(root.filePath("bin/" + tool));
    // The working directory belongs to the whole process, so it is remembered here and put back
    // before the results are checked. A failing check then can't leave other tests in a deleted
    // folder.
    char* previous = g_get_current_dir();
    ASSERT_EQ(g_chdir(root.path().c_str()), 0);

    const auto found = commandPath(tool, {}, {{"PATH", "bin:./bin:."}});
    // The rule holds for explicit candidates as well as for PATH entries.
    const auto relativeCandidate = commandPath(tool, {"bin/" + tool}, {});

    ASSERT_EQ(g_chdir(previous), 0);
    g_free(previous);
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(relativeCandidate, std::nullopt);
}

TEST_F(CommandSearch, OnlyExecutableRegularFilesCount)
{
    const auto plain = root.filePath("plain");
    const auto folder = root.filePath("folder");
    const auto good = root.filePath("good");
    // Two things that carry the right name but can't be run: a file without the execute bit and a
    // folder. Folders usually do have execute bits, so testing the permission alone would accept
    // the second one.
    makeFile(plain + "/" + tool, "#!/bin/sh\n", 0644);
    makeDirectory(folder + "/" + tool);
    makeExecutable(good + "/" + tool);

    EXPECT_EQ(commandPath(tool, {}, {{"PATH", plain + ":" + folder + ":" + good}}), good + "/" + tool);
    // Without the good folder nothing is left, so neither of the two is taken as a last resort.
    EXPECT_EQ(commandPath(tool, {}, {{"PATH", plain + ":" + folder}}), std::nullopt);
}

TEST_F(CommandSearch, HomeLocalBinComesAfterPathAndOnlyForAnAbsoluteHome)
{
    const auto home = root.filePath("home");
    makeExecutable(home + "/.local/bin/" + tool);
    const auto onPath = root.filePath("path");
    makeExecutable(onPath + "/" + tool);

    // HOME is trimmed like the PATH entries are. With no PATH given, the folder below it is the
    // only place here that has the tool.
    EXPECT_EQ(commandPath(tool, {}, {{"HOME", " " + home + " "}}), home + "/.local/bin/" + tool);
    EXPECT_EQ(commandPath(tool, {}, {{"HOME", home}, {"PATH", onPath}}), onPath + "/" + tool);

    // The relative home would lead to an existing tool from this directory, so a result of nothing
    // shows that the path was refused and not just missed.
    char* previous = g_get_current_dir();
    ASSERT_EQ(g_chdir(root.path().c_str()), 0);
    const auto relativeHome = commandPath(tool, {}, {{"HOME", "home"}});
    ASSERT_EQ(g_chdir(previous), 0);
    g_free(previous);
    EXPECT_EQ(relativeHome, std::nullopt);
}

TEST_F(CommandSearch, EditorToolInsideItsInstallFolderIsFound)
{
    const auto share = root.filePath("share");
    const Environment environment{{"PATH", root.filePath("empty")},
                                  {"XDG_DATA_HOME", share},
                                  {"XDG_DATA_DIRS", "/nonexistent"},
                                  {"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}};
    // Checked before the tool is created, so the hit below can only come from the new file.
    EXPECT_EQ(commandPathForEditor(Editor::vscode, environment), std::nullopt);

    // Found although it is on no PATH: the editor's own folder below the data directory is
    // searched too.
    makeExecutable(share + "/code/bin/code");
    EXPECT_EQ(commandPathForEditor(Editor::vscode, environment), share + "/code/bin/code");
}

// ---------------------------------------------------------------------------
// Where applications are looked for.

TEST(EditorLauncherCandidates, FollowTheXdgDataDirectories)
{
    // The data directories get the same cleaning as PATH: spaces trimmed, the slash at the end
    // removed, relative and empty entries skipped. Of the four entries in XDG_DATA_DIRS two
    // remain, after the user's own folder.
    const Environment configured{{"HOME", "/home/u"},
                                 {"XDG_DATA_HOME", " /data/home "},
                                 {"XDG_DATA_DIRS", "/sys/one/: relative ::/sys/two"}};
    EXPECT_THAT(editorApplicationCandidates(Editor::cursor, configured),
                ElementsAre("/data/home/applications/cursor.desktop",
                            "/sys/one/applications/cursor.desktop",
                            "/sys/two/applications/cursor.desktop"));
    EXPECT_THAT(editorCommandCandidates(Editor::cursor, configured),
                ElementsAre("/data/home/cursor/bin/cursor", "/sys/one/cursor/bin/cursor", "/sys/two/cursor/bin/cursor"));

    // Defaults: ~/.local/share, then /usr/local/share and /usr/share; each
    // desktop-file id is looked for in every folder before the next id.
    const auto defaults = editorApplicationCandidates(Editor::vscode, {{"HOME", "/home/u"}});
    // Three folders times three desktop-file ids make nine. The fourth entry is back in the first
    // folder with the second id, which shows that the folders are the inner loop.
    ASSERT_EQ(defaults.size(), 9u);
    EXPECT_THAT(std::vector<std::string>(defaults.begin(), defaults.begin() + 4),
                ElementsAre("/home/u/.local/share/applications/code.desktop",
                            "/usr/local/share/applications/code.desktop",
                            "/usr/share/applications/code.desktop",
                            "/home/u/.local/share/applications/code_code.desktop"));

    // Without a usable home, only the system folders remain.
    EXPECT_THAT(editorCommandCandidates(Editor::vscode, {{"HOME", "relative"}}),
                ElementsAre("/usr/local/share/code/bin/code", "/usr/share/code/bin/code"));
}

TEST(EditorLauncherCandidates, AnApplicationIsARegularDesktopFile)
{
    TempDirectory root;
    const auto dataHome = root.filePath("home");
    const auto system = root.filePath("system");
    const Environment environment{{"XDG_DATA_HOME", dataHome}, {"XDG_DATA_DIRS", system}};

    // A folder with the name of a desktop file sits in the place that is searched first. It must
    // be passed over, and the search must still go on to the system folder.
    makeDirectory(dataHome + "/applications/code.desktop");
    EXPECT_EQ(applicationURLForEditor(Editor::vscode, environment), std::nullopt);

    makeFile(system + "/applications/code.desktop", "[Desktop Entry]\n", 0644);
    EXPECT_EQ(applicationURLForEditor(Editor::vscode, environment), system + "/applications/code.desktop");
    EXPECT_EQ(applicationURLForEditor(Editor::cursor, environment), std::nullopt);
}

TEST(EditorLauncherCandidates, TargetIsTheNearestExistingItem)
{
    TempDirectory root;
    const auto file = root.filePath("src/page.tsx");
    makeFile(file, "x", 0644);

    // An existing file is its own target. Otherwise the path is climbed until something exists:
    // for gone/deeper/file.tsx neither folder is there, so the result is the root.
    EXPECT_EQ(existingEditorTargetURL(file), file);
    EXPECT_EQ(existingEditorTargetURL(root.filePath("src/deleted.tsx")), root.filePath("src"));
    EXPECT_EQ(existingEditorTargetURL(root.filePath("gone/deeper/file.tsx")), root.path());
}

// ---------------------------------------------------------------------------
// Opening a file: which operation runs, with recorded operations.

struct RecordedOperations {
    // The two flags are what the recorded operations report back. Setting one to false plays a
    // failed start, which is what triggers the next fallback.
    bool processStarts = true;
    bool applicationStarts = true;
    std::vector<std::vector<std::string>> processes;
    std::vector<std::pair<std::string, std::string>> applications;
    std::vector<std::string> reveals;

    // The returned functions write into this object, so it has to stay alive and in place while
    // they are used. Revealing has no result, since nothing comes after it.
    Operations operations()
    {
        return Operations{
            [this](const std::string& executable, const std::vector<std::string>& arguments) {
                // The executable is put in front of its arguments so that one list describes the
                // whole call.
                std::vector<std::string> call{executable};
                call.insert(call.end(), arguments.begin(), arguments.end());
                processes.push_back(call);
                return processStarts;
            },
            [this](const std::string& application, const std::string& target) {
                applications.emplace_back(application, target);
                return applicationStarts;
            },
            [this](const std::string& path) { reveals.push_back(path); },
        };
    }
};

// Gives each test a file to open, a tool folder and a data folder of its own, and a recorder.
// Tests install what they need, and the environment is built from the same paths, so the search
// finds exactly those items.
class OpenInEditor : public testing::Test {
protected:
    void SetUp() override
    {
        makeFile(file, "export default function Page() {}\n", 0644);
    }

    void installTool(Editor editor) { makeExecutable(bin + "/" + std::string(commandName(editor))); }
    std::string installApplication(Editor editor)
    {
        // The first desktop-file name is enough, as finding the other names is covered by the
        // candidate tests.
        const auto path = dataHome + "/applications/" + desktopFileNames(editor).front();
        makeFile(path, "[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/true %F\n", 0644);
        return path;
    }
    Environment environment() const
    {
        // Nothing installed on this machine is found: every folder searched is the test's own.
        return {{"PATH", bin}, {"HOME", root.filePath("home")}, {"XDG_DATA_HOME", dataHome},
                {"XDG_DATA_DIRS", root.filePath("system")}, {"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}};
    }

    // Must stay in front of the paths below: members are initialised in the order of declaration,
    // and those initialisers call root.
    TempDirectory root;
    std::string bin = root.filePath("bin");
    std::string dataHome = root.filePath("share");
    std::string file = root.filePath("app/page.tsx");
    RecordedOperations recorded;
};

TEST_F(OpenInEditor, AutoRunsCursorsToolWithGoto)
{
    installTool(Editor::cursor);
    installTool(Editor::vscode);
    // Both tools are present, and "auto" takes Cursor's. Line and column travel in a single
    // argument after --goto, as file:12:3.
    open(file, 12, 3, "auto", recorded.operations(), environment());

    EXPECT_THAT(recorded.processes, ElementsAre(ElementsAre(bin + "/cursor", "--goto", file + ":12:3")));
    EXPECT_THAT(recorded.applications, IsEmpty());
    EXPECT_THAT(recorded.reveals, IsEmpty());
}

TEST_F(OpenInEditor, ApplicationWithoutToolOpensTheFileWithoutJump)
{
    const auto application = installApplication(Editor::vscode);
    open(file, 4, 1, "vscode", recorded.operations(), environment());

    EXPECT_THAT(recorded.processes, IsEmpty());
    EXPECT_THAT(recorded.applications, ElementsAre(std::pair{application, file}));
    // Uses the real searches as probes, on the same folders, so the message describes the same
    // situation that was just acted on.
    EXPECT_EQ(preferenceStatusMessage("vscode",
                                      [&](Editor editor) { return commandPathForEditor(editor, environment()); },
                                      [&](Editor editor) { return applicationURLForEditor(editor, environment()); }),
              "VS Code is installed, but its CLI isn\u2019t available. Plivar will open files there without "
              "jumping to the exact line.");

    // A deleted file opens its nearest existing folder instead.
    open(root.filePath("app/deleted.tsx"), 1, 1, "vscode", recorded.operations(), environment());
    EXPECT_EQ(recorded.applications.back(), (std::pair{application, root.filePath("app")}));
}

TEST_F(OpenInEditor, FailuresFallBackFromToolToApplicationToFileManager)
{
    // The second call repeats the whole chain from the start, since nothing is remembered from the
    // first failure. Its application also fails, and the file is revealed as the last step.
    installTool(Editor::cursor);
    const auto application = installApplication(Editor::cursor);
    recorded.processStarts = false;
    open(file, 2, 5, "cursor", recorded.operations(), environment());
    // The tool was tried before the fallback, not skipped.
    EXPECT_EQ(recorded.processes.size(), 1u);
    EXPECT_THAT(recorded.applications, ElementsAre(std::pair{application, file}));
    EXPECT_THAT(recorded.reveals, IsEmpty());

    recorded.applicationStarts = false;
    open(file, 2, 5, "cursor", recorded.operations(), environment());
    EXPECT_THAT(recorded.reveals, ElementsAre(file));
}

TEST_F(OpenInEditor, FinderAndNothingInstalledRevealTheFile)
{
    // Both an editor tool and an application are available, so only the preference can be the
    // reason that neither is used.
    installTool(Editor::cursor);
    installApplication(Editor::vscode);
    open(file, 1, 1, "finder", recorded.operations(), environment());
    EXPECT_THAT(recorded.reveals, ElementsAre(file));
    EXPECT_THAT(recorded.processes, IsEmpty());
    EXPECT_THAT(recorded.applications, IsEmpty());

    RecordedOperations bare;
    const Environment empty{{"PATH", root.filePath("nothing")},
                            {"XDG_DATA_DIRS", root.filePath("nothing")},
                            {"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}};
    // The folder app/missing doesn't exist, but app does, because SetUp wrote the page there. That
    // folder is the nearest existing item and is what gets revealed.
    open(root.filePath("app/missing/page.tsx"), 1, 1, std::nullopt, bare.operations(), empty);
    EXPECT_THAT(bare.reveals, ElementsAre(root.filePath("app")));
}

// ---------------------------------------------------------------------------
// The desktop operations themselves.

// Waits (bounded) for a file that a child process writes last.
std::optional<std::string> waitForFile(const std::string& path)
{
    // At most 1000 attempts with 10 ms between them, so about ten seconds before giving up. A
    // child that never writes its file then fails the test instead of hanging it.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        if (auto contents = readTextFileIfPresent(path))
            return contents;
        g_usleep(10 * 1000);
    }
    return std::nullopt;
}

// A script that writes each argument on its own line, then its environment,
// to `<output>` (through a temp file, so the output appears whole).
std::string recordingScript(const std::string& output)
{
    // The move at the end happens within one folder, so the reader sees either no file or the
    // finished one. One line per argument makes it visible if an argument was split.
    return "#!/bin/sh\n"
           "{ for argument in \"$@\"; do printf 'arg:%s\\n' \"$argument\"; done; env; } > '" + output + ".tmp'\n"
           "mv '" + output + ".tmp' '" + output + "'\n";
}

TEST(EditorLauncherSystemOperations, StartProcessPassesArgvLiterallyWithoutSecrets)
{
    TempDirectory root;
    const auto output = root.filePath("out");
    const auto script = root.filePath("editor");
    makeExecutable(script, recordingScript(output));
    // No URL opener is given, as this test only starts processes and reveals nothing.
    const auto operations = systemOperations(nullptr);
    bool started = false;
    {
        // The variable exists only inside this block, around the start. That is enough, because a
        // child's environment is fixed when it starts.
        ScopedEnvironmentVariable secret("PLIVAR_TEST_PASSWORD", "hunter2");
        // The path contains a space, a command substitution and a semicolon. A shell would split
        // it or run parts of it, so it arrives in one piece only if the arguments are passed on
        // directly.
        started = operations.startProcess(script, {"--goto", "/tmp/a b/$(touch x);.tsx:3:4"});
    }

    ASSERT_TRUE(started);
    const auto contents = waitForFile(output);
    ASSERT_TRUE(contents);
    EXPECT_NE(contents->find("arg:--goto\narg:/tmp/a b/$(touch x);.tsx:3:4\n"), std::string::npos) << *contents;
    EXPECT_EQ(contents->find("hunter2"), std::string::npos);
    EXPECT_FALSE(g_file_test(root.filePath("x").c_str(), G_FILE_TEST_EXISTS));

    // An executable that can't be started is reported as false, which is what the fallback to the
    // application relies on.
    EXPECT_FALSE(operations.startProcess(root.filePath("missing"), {}));
}

TEST(EditorLauncherSystemOperations, OpenWithApplicationLaunchesTheDesktopFile)
{
    TempDirectory root;
    const auto output = root.filePath("out");
    const auto script = root.filePath("editor");
    makeExecutable(script, recordingScript(output));
    const auto desktopFile = root.filePath("applications/code.desktop");
    // The field code %f stands for a single file and is replaced by the target's path, so the
    // script records the target as its argument.
    makeFile(desktopFile, "[Desktop Entry]\nType=Application\nName=Test Editor\nExec=" + script + " %f\n", 0644);
    const auto target = root.filePath("page.tsx");
    makeFile(target, "x", 0644);

    const auto operations = systemOperations(nullptr);
    ASSERT_TRUE(operations.openWithApplication(desktopFile, target));
    const auto contents = waitForFile(output);
    ASSERT_TRUE(contents);
    EXPECT_NE(contents->find("arg:" + target + "\n"), std::string::npos) << *contents;

    // Without a [Desktop Entry] group the file can't be loaded as an application, and the
    // operation has to report failure so that the caller can reveal the file instead.
    makeFile(root.filePath("applications/broken.desktop"), "not a desktop file", 0644);
    EXPECT_FALSE(operations.openWithApplication(root.filePath("applications/broken.desktop"), target));
}

TEST(EditorLauncherSystemOperations, RevealFallsBackToOpeningTheFolderWithoutAFileManager)
{
    TempDirectory root;
    const auto file = root.filePath("src/page.tsx");
    makeFile(file, "x", 0644);
    // No session bus is reachable, so no file manager can answer.
    ScopedEnvironmentVariable bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.filePath("no-bus"));

    auto opener = std::make_shared<FakeURLOpener>();
    const auto operations = systemOperations(opener);
    // A file is shown by opening the folder that contains it, while a folder is opened itself.
    // Both calls therefore end at the same address.
    operations.revealInFileManager(file);
    operations.revealInFileManager(root.filePath("src"));
    // The fallback comes only after the attempt over the bus has failed, which takes a while, so
    // the main loop has to run until both addresses have reached the opener.
    runUntil([&] { return opener->opened.size() == 2; });

    const std::string folderURI = "file://" + root.filePath("src");
    EXPECT_THAT(opener->opened, testing::UnorderedElementsAre(folderURI, folderURI));
}

} // namespace
} // namespace plivar
