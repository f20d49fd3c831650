/*
 * Checks how an install command is found and run. The lookup takes a manager's name, the path of
 * node and an environment, tries node's own folder before the candidate paths, and gives an
 * executable with its arguments; install runs that in the project and passes output lines to a
 * callback. A non-zero status is a result, whereas a missing manager or a failed launch is an
 * exception. Most of this runs against a fake Node.js tree in a temporary directory. Other tests
 * feed in printed output to tell Corepack's failures from the manager's own.
 */
#include "Plivar/Engine/DependencyInstaller.hpp"

#include "ProcessTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace plivar {
namespace {

using processtest::writeFile;
using processtest::writeShellScript;
using testing::ElementsAre;
using testing::ElementsAreArray;

class DependencyInstallerTest : public testing::Test {
protected:
    void TearDown() override { runPendingEvents(); }

    // A fake Node.js installation: <tree>/node/bin/node.
    std::string nodePath() const { return tree.filePath("node/bin/node"); }
    std::string nodeFolder() const { return tree.filePath("node/bin"); }

    TempDirectory tree;
};

TEST_F(DependencyInstallerTest, TheToolNextToNodeWinsOverOneEarlierInPath)
{
    writeShellScript(tree.filePath("elsewhere/pnpm"), "exit 0\n");
    writeShellScript(tree.filePath("node/bin/pnpm"), "exit 0\n");
    // Node's folder is not in PATH here, so the match beside node comes from nodePath() alone.
    const Environment environment {{"PATH", tree.filePath("elsewhere")}};
    EXPECT_EQ(DependencyInstaller::resolveInstallCommand("pnpm", nodePath(), environment),
              (DependencyInstaller::CommandResolution {tree.filePath("node/bin/pnpm"), {"install"}}));
}

TEST_F(DependencyInstallerTest, YarnFallsBackToCorepackAndUnknownNamesMeanNpm)
{
    writeShellScript(tree.filePath("node/bin/corepack"), "exit 0\n");
    // Mode 0644 leaves out the execute bit, so the file exists but cannot serve as a tool; the
    // search has to go on to later/npm.
    writeFile(tree.filePath("node/bin/npm"), "not executable", 0644);
    writeShellScript(tree.filePath("later/npm"), "exit 0\n");
    const Environment environment {{"PATH", tree.filePath("later")}};
    // There is no yarn beside node or in the given PATH, so Corepack is the executable and yarn
    // becomes its first argument.
    EXPECT_EQ(DependencyInstaller::resolveInstallCommand("yarn", nodePath(), environment),
              (DependencyInstaller::CommandResolution {tree.filePath("node/bin/corepack"), {"yarn", "install"}}));
    // The non-executable npm beside node is passed over.
    EXPECT_EQ(DependencyInstaller::resolveInstallCommand("deno", nodePath(), environment),
              (DependencyInstaller::CommandResolution {tree.filePath("later/npm"), {"install"}}));
}

TEST_F(DependencyInstallerTest, AYarnProjectsOwnReleaseRunsWithNodeBeforeAnyYarnOfThisComputer)
{
    writeShellScript(tree.filePath("node/bin/yarn"), "exit 0\n");
    writeShellScript(tree.filePath("node/bin/corepack"), "exit 0\n");
    const Environment environment {{"PATH", tree.filePath("empty")}};
    const auto project = tree.filePath("site");
    // Mode 0644 is enough, since the release is given to node as an argument and is not executed
    // itself.
    writeFile(project + "/.yarn/releases/yarn-4.1.0.cjs", "// yarn\n", 0644);
    // This file does exist, so the case that names it is turned down for its place outside the
    // project, not for being missing.
    writeFile(tree.filePath("outside.cjs"), "// not the project's\n", 0644);
    const DependencyInstaller::CommandResolution ownRelease {nodePath(),
                                                             {project + "/.yarn/releases/yarn-4.1.0.cjs", "install"}};
    const DependencyInstaller::CommandResolution installedYarn {tree.filePath("node/bin/yarn"), {"install"}};
    // The first three spell one path in different ways: after another setting, in quotes with a
    // carriage return, and with a leading ./ and trailing spaces. Each must come out as the same
    // file under the project. The others fall back to the yarn beside node, the commented-out
    // setting included.
    const std::pair<std::string, DependencyInstaller::CommandResolution> cases[] = {
        {"nodeLinker: node-modules\nyarnPath: .yarn/releases/yarn-4.1.0.cjs\n", ownRelease},
        {"yarnPath: \".yarn/releases/yarn-4.1.0.cjs\"\r\n", ownRelease},
        {"yarnPath: ./.yarn/releases/yarn-4.1.0.cjs   \n", ownRelease},
        // A release outside the project, one that is not there, or none named.
        {"yarnPath: ../outside.cjs\n", installedYarn},
        {"yarnPath: .yarn/releases/yarn-9.cjs\n", installedYarn},
        {"# yarnPath: .yarn/releases/yarn-4.1.0.cjs\n", installedYarn},
    };
    for (const auto& [yarnrc, expected] : cases) {
        SCOPED_TRACE(yarnrc);
        writeFile(project + "/.yarnrc.yml", yarnrc, 0644);
        EXPECT_EQ(DependencyInstaller::resolveInstallCommand("yarn", nodePath(), environment, project), expected);
    }
    // Only yarn reads .yarnrc.yml.
    writeFile(project + "/.yarnrc.yml", "yarnPath: .yarn/releases/yarn-4.1.0.cjs\n", 0644);
    // No pnpm is installed beside node, but Corepack is, so it is picked; the yarnPath just
    // written plays no part.
    EXPECT_EQ(DependencyInstaller::resolveInstallCommand("pnpm", nodePath(), environment, project).executablePath,
              tree.filePath("node/bin/corepack"));
}

TEST_F(DependencyInstallerTest, AMissingManagerFailsWithItsMessageBeforeLaunchingAnything)
{
    const Environment environment {{"PATH", tree.filePath("empty")}};
    struct Case {
        std::string manager;
        std::string message;
    };
    for (const Case& test :
         {Case {"yarn", "This project uses yarn. Install yarn or enable Corepack, then try again."},
          Case {"bun", "This project uses Bun. Install Bun, then try again."},
          Case {"npm", "npm was not found next to the detected Node.js installation."}}) {
        SCOPED_TRACE(test.manager);
        // The fixed system folders are searched too: a tool installed on
        // this machine makes the case untestable here.
        const std::string tool = test.manager == "yarn" ? "corepack" : test.manager;
        // For yarn this looks for both corepack and yarn, since either would satisfy the lookup.
        // For bun and npm the two calls ask for the same tool.
        if (!DependencyInstaller::findTool(tool, nodePath(), environment).empty()
            || !DependencyInstaller::findTool(test.manager, nodePath(), environment).empty())
            continue;
        bool called = false;
        // install is called outside the try, so the expected error must come out of completing the
        // task, not out of this call.
        auto task = DependencyInstaller::install(tree.path(), test.manager, nodePath(),
                                                 [&](const std::string&) { called = true; }, environment);
        try {
            runUntilComplete(std::move(task));
            ADD_FAILURE() << "no error";
        } catch (const DependencyInstallerError& error) {
            EXPECT_EQ(error.kind(), DependencyInstallerError::Kind::packageManagerUnavailable);
            EXPECT_EQ(error.errorDescription(), test.message);
        }
        EXPECT_FALSE(called);
    }
}

TEST_F(DependencyInstallerTest, AManagerThatCannotInstallIsNamedWithWhatAskedForIt)
{
    EXPECT_EQ(DependencyInstaller::unavailableManagerMessage("pnpm", "pnpm-lock.yaml", "Corepack could not download it"),
              "pnpm-lock.yaml asks for pnpm, which is not available: Corepack could not download it.\n\n"
              "Install pnpm on this computer and try again, or run \u201cpnpm install\u201d in the project folder "
              "yourself and open the project again.");
    // The first 61 characters end right after "it is not ", so this checks the opening used
    // without a file name and leaves the advice after it unchecked.
    EXPECT_EQ(DependencyInstaller::unavailableManagerMessage("npm", "", "it is not installed on this computer")
                  .substr(0, 61),
              "This project asks for npm, which is not available: it is not ");

    // Corepack's own failure to fetch the manager, as it prints it.
    const std::vector<std::string> corepackFailure {
        "Internal Error: Error when performing the request to https://registry.npmjs.org/pnpm/-/pnpm-9.1.0.tgz",
        "    at fetch (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22882:11)",
        "TypeError: fetch failed"};
    // The lines are judged together: the error, a stack frame inside corepack.cjs and the failed
    // fetch. The words "fetch failed" beside pnpm's own error, with no such frame, are not enough
    // below.
    EXPECT_TRUE(DependencyInstaller::isCorepackFetchFailure(corepackFailure));
    // A failing install of the manager itself is not Corepack's fault.
    EXPECT_FALSE(DependencyInstaller::isCorepackFetchFailure(
        {" ERR_PNPM_FETCH_404  GET https://registry.npmjs.org/left-padd: Not Found - 404", "fetch failed"}));
    EXPECT_FALSE(DependencyInstaller::isCorepackFetchFailure({}));
}

TEST(CorepackFailureWatchTest, EveryWayCorepackFailsToGetTheManagerCountsButNotTheManagersOwnFailures)
{
    // A stack frame from corepack.cjs is what ties an error to Corepack. Alone it proves no
    // failure, and an error without it is not put down to Corepack: the last two cases check each
    // half.
    const std::string frame = "    at fetch (/usr/lib/node_modules/corepack/dist/lib/corepack.cjs:22089:11)";
    struct Case {
        const char* name;
        std::vector<std::string> output;
        bool unobtainable;
        // The text after "[cause]: Error: " when such a line was printed. The company root case is
        // unobtainable too but has no cause line, so it expects nullopt.
        std::optional<std::string> cause;
    };
    const Case cases[] = {
        {"self-signed certificate", {frame, "    [cause]: Error: self-signed certificate in certificate chain", "      code: 'SELF_SIGNED_CERT_IN_CHAIN'"}, true,
         "self-signed certificate in certificate chain"},
        {"company root not trusted", {"Internal Error: unable to get local issuer certificate", frame}, true, std::nullopt},
        {"proxy refusing", {"Usage Error: Server answered with HTTP 407 when performing the request to https://registry.npmjs.org/pnpm", frame}, true, std::nullopt},
        {"connection reset by a proxy", {frame, "  [cause]: Error: read ECONNRESET"}, true, "read ECONNRESET"},
        {"signature", {"Internal Error: Signature does not match", frame}, true, std::nullopt},
        // The manager ran: its own failure to reach the registry is not Corepack's.
        {"pnpm behind the same proxy", {"Progress: resolved 1, reused 0, downloaded 0, added 0",
                                         " ERR_PNPM_META_FETCH_FAIL  GET https://registry.npmjs.org/next: request to https://registry.npmjs.org/next failed, reason: self-signed certificate in certificate chain",
                                         "corepack"}, false, std::nullopt},
        {"no Corepack", {"Error: self-signed certificate in certificate chain"}, false, std::nullopt},
        {"nothing failed", {frame}, false, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new watch for each case, since it gathers evidence over the lines it observes and
        // would carry one case into the next. The frame may come before the error or after it.
        DependencyInstaller::CorepackFailureWatch watch;
        for (const auto& line : test.output)
            watch.observe(line);
        EXPECT_EQ(watch.managerUnobtainable(), test.unobtainable);
        EXPECT_EQ(watch.cause(), test.cause);
    }
}

TEST_F(DependencyInstallerTest, CandidatePathsFollowTheSearchOrder)
{
    // "/a: :/b/" gives /a and /b: the blank entry is skipped and the trailing slash removed.
    // MISE_DATA_DIR holds just a newline and adds no folder, so the .mise entry below comes from
    // HOME. FNM_MULTISHELL_PATH adds two places, /fnm/bin and /fnm itself.
    const Environment environment {
        {"PATH", "/a: :/b/"},
        {"HOME", "/home/me"},
        {"ASDF_DATA_DIR", "/asdf"},
        {"MISE_DATA_DIR", "\n"},
        {"FNM_MULTISHELL_PATH", "/fnm"},
        {"PNPM_HOME", "/pnpm-home/"},
        {"BUN_INSTALL", "/bun"},
    };
    EXPECT_THAT(DependencyInstaller::candidatePaths("pnpm", environment),
                ElementsAreArray({
                    "/a/pnpm",
                    "/b/pnpm",
                    "/opt/homebrew/bin/pnpm",
                    "/usr/local/bin/pnpm",
                    "/opt/local/bin/pnpm",
                    "/usr/bin/pnpm",
                    "/snap/bin/pnpm",
                    "/home/me/.volta/bin/pnpm",
                    "/home/me/.bun/bin/pnpm",
                    "/home/me/.asdf/shims/pnpm",
                    "/home/me/.mise/shims/pnpm",
                    "/home/me/.fnm/current/bin/pnpm",
                    "/home/me/.yarn/bin/pnpm",
                    "/home/me/.config/yarn/global/node_modules/.bin/pnpm",
                    "/home/me/Library/pnpm/pnpm",
                    "/home/me/.local/share/pnpm/pnpm",
                    "/home/me/.local/bin/pnpm",
                    "/asdf/shims/pnpm",
                    "/fnm/bin/pnpm",
                    "/fnm/pnpm",
                    "/pnpm-home/pnpm",
                    "/bun/bin/pnpm",
                }));
    // A HOME of spaces counts as unset, so no path is built under it, and without PATH just the
    // five system folders are left.
    EXPECT_THAT(DependencyInstaller::candidatePaths("bun", {{"HOME", "   "}}),
                ElementsAre("/opt/homebrew/bin/bun", "/usr/local/bin/bun", "/opt/local/bin/bun", "/usr/bin/bun",
                            "/snap/bin/bun"));
    // The system's folders named instead, or none: a test's machine of its own.
    EXPECT_THAT(DependencyInstaller::candidatePaths("bun", {{"PLIVAR_SYSTEM_TOOL_FOLDERS", "/sys/a: :/sys/b/"}}),
                ElementsAre("/sys/a/bun", "/sys/b/bun"));
    EXPECT_THAT(DependencyInstaller::candidatePaths("bun", {{"PLIVAR_SYSTEM_TOOL_FOLDERS", ""}}), testing::IsEmpty());
}

TEST_F(DependencyInstallerTest, InstallRunsInTheProjectAndAFailingStatusIsReturnedNotThrown)
{
    // The fake npm reports what it was given. ${NAME-unset} prints "unset" for an absent variable
    // but nothing for a blank one, so the test shows that the private variables were removed and
    // not merely emptied.
    writeShellScript(tree.filePath("node/bin/npm"),
                     "echo \"args:$*\"\n"
                     "echo \"cwd:$(pwd)\"\n"
                     "echo \"path:$PATH\"\n"
                     "echo \"secret:${PLIVAR_UI_TEST_AUTH_PASSWORD-unset} bridge:${PLIVAR_UI_TEST_BRIDGE_REQUEST-unset}\"\n"
                     "echo \"kept:$KEPT\"\n"
                     "printf 'added 3 pack'; sleep 0.1; printf 'ages\\n'\n"
                     "echo 'npm ERR! failed' >&2\n"
                     "exit 1\n");
    std::filesystem::create_directories(tree.filePath("project"));
    const Environment environment {
        {"KEPT", "yes"},
        {"PLIVAR_UI_TEST_AUTH_PASSWORD", "hunter2"},
        {"PLIVAR_UI_TEST_BRIDGE_REQUEST", "/tmp/request"},
    };
    // Compared below without regard to order, since standard output and standard error come
    // through separate pipes. The environment has no PATH, so the path line shows node's folder
    // and the default list.
    std::vector<std::string> output;
    const int status = runUntilComplete(DependencyInstaller::install(
        tree.filePath("project"), "npm", nodePath(), [&](const std::string& line) { output.push_back(line); },
        environment));
    EXPECT_EQ(status, 1);
    // A line written in two pieces arrives whole.
    EXPECT_THAT(output, testing::UnorderedElementsAre("args:install", "cwd:" + tree.filePath("project"),
                                                      "path:" + nodeFolder() + ":/usr/local/bin:/usr/bin:/bin",
                                                      "secret:unset bridge:unset", "kept:yes", "added 3 packages",
                                                      "npm ERR! failed"));
}

TEST_F(DependencyInstallerTest, AnInstallThatCannotBeLaunchedThrows)
{
    writeShellScript(tree.filePath("node/bin/npm"), "exit 0\n");
    // Mode 0755 lets the lookup accept this npm, but its interpreter does not exist, so the
    // failure comes from starting it: a GioError and not the error for an unavailable manager.
    writeFile(tree.filePath("node/bin/npm"), "#!/nonexistent/interpreter\n", 0755);
    EXPECT_THROW(runUntilComplete(DependencyInstaller::install(tree.path(), "npm", nodePath(), nullptr, {})),
                 GioError);
}

} // namespace
} // namespace plivar
