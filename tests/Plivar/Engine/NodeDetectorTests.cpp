/*
 * Checks how NodeDetector decides that a folder holds a Next.js project, names its package manager
 * and picks a Node.js executable. The tests build small trees in temporary folders, and shell
 * scripts that print a version play the part of Node.js. Project rules and package managers run
 * from case tables, where each case lists the files to create and the answer expected. The search
 * for Node.js is tested in steps: the order of candidate paths, the first executable one, then the
 * version against the project's range. Environments are passed in as values, so PATH and HOME are
 * set per call and the process's own variables are not changed.
 */
#include "Plivar/Engine/NodeDetector.hpp"

#include "ProcessTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace plivar {
namespace {

using processtest::writeFile;
using processtest::writeShellScript;
using testing::ElementsAreArray;

// Messages are compared whole, so a change of wording in the detector has to be repeated here.
const std::string noPackageJson = "No readable package.json was found in this folder. If this is a monorepo, open the "
                                  "workspace folder that contains the Next.js app.";
const std::string noStructure = "Could not find `app/`, `src/app/`, `pages/`, `src/pages/`, or `next-env.d.ts` in "
                                "this folder. If the app lives in a subfolder, open that folder instead.";
const std::string nextMissing
    = "package.json does not declare `next` in dependencies, devDependencies, or peerDependencies.";
// Starts with a space because the cases append it directly to nextMissing.
const std::string monorepoHint
    = " This looks like a monorepo root, so you may need to choose the specific app package instead.";

struct SupportCase {
    // Becomes part of the GoogleTest test name, so it has to be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // a trailing "/" makes a folder
    std::optional<std::string> message;                      // none: supported
};

// Adds nothing to the base class; GoogleTest needs a fixture type of its own to tie TEST_P to this
// parameter type.
class SupportValidationTest : public testing::TestWithParam<SupportCase> {};

TEST_P(SupportValidationTest, AppliesTheFirstMatchingRule)
{
    // Built inside the test body, so each case starts from an empty folder and no file of one case
    // can affect the next.
    TempDirectory project;
    for (const auto& [path, contents] : GetParam().files) {
        // The slash separates "app/", a folder, from "app", a plain file, which lets a case put
        // the wrong kind of entry under a known name.
        if (path.ends_with("/"))
            std::filesystem::create_directories(project.filePath(path));
        else
            writeFile(project.filePath(path), contents);
    }
    const auto validation = NodeDetector::supportValidation(project.path());
    // The flag is derived from the message: a supported project has none and an unsupported one
    // has exactly the text given, so the two can't disagree.
    EXPECT_EQ(validation.supported, !GetParam().message.has_value());
    EXPECT_EQ(validation.message, GetParam().message);
}

// Satisfies the dependency rule, so that the cases using it depend on the folder rule alone.
const std::string nextDependency = R"({"dependencies":{"next":"16.0.0"}})";

INSTANTIATE_TEST_SUITE_P(
    NodeDetector, SupportValidationTest,
    testing::Values(
        SupportCase {"ConfigAloneSuffices", {{"next.config.mjs", ""}}, std::nullopt},
        SupportCase {"ConfigFolderCounts", {{"next.config.ts/", ""}, {"package.json", "[]"}}, std::nullopt},
        SupportCase {"NoPackageJson", {}, noPackageJson},
        SupportCase {"TopLevelArray", {{"package.json", R"(["next"])"}, {"app/", ""}},
                     "package.json does not hold a JSON object."},
        SupportCase {"InvalidJson", {{"package.json", "{\"dependencies\": "}, {"app/", ""}},
                     "package.json is not valid JSON: line 1, column 18."},
        SupportCase {"InvalidJsonOnALaterLine",
                     {{"package.json", "{\n  \"name\": \"site\",\n  \"dependencies\": {,\n}"}, {"app/", ""}},
                     "package.json is not valid JSON: line 3, column 20."},
        SupportCase {"EmptyPackageJson", {{"package.json", ""}, {"app/", ""}},
                     "package.json is not valid JSON: line 1, column 1."},
        SupportCase {"PeerDependencyCounts",
                     {{"package.json", R"({"peerDependencies":{"next":"*"}})"}, {"src/pages/", ""}},
                     std::nullopt},
        SupportCase {"NonObjectSectionIsSkipped",
                     {{"package.json", R"({"dependencies":"next","devDependencies":{"next":null}})"}, {"pages/", ""}},
                     std::nullopt},
        SupportCase {"TopLevelNextKeyDoesNotCount", {{"package.json", R"({"next":"16"})"}, {"app/", ""}}, nextMissing},
        SupportCase {"AppFileIsNotAStructure", {{"package.json", nextDependency}, {"app", "not a folder"}},
                     noStructure},
        SupportCase {"NextEnvDeclarationsSuffice",
                     {{"package.json", nextDependency}, {"app", "not a folder"}, {"next-env.d.ts", ""}},
                     std::nullopt},
        SupportCase {"WorkspacesGiveTheMonorepoHint", {{"package.json", R"({"workspaces":["apps/*"]})"}},
                     nextMissing + monorepoHint},
        SupportCase {"PrivateWithPackageManagerGivesTheHint",
                     {{"package.json", R"({"private":true,"packageManager":"pnpm@9"})"}}, nextMissing + monorepoHint},
        SupportCase {"PrivateFalseGivesNoHint", {{"package.json", R"({"private":false,"packageManager":"pnpm@9"})"}},
                     nextMissing}),
    [](const testing::TestParamInfo<SupportCase>& info) { return info.param.name; });

// A folder named package.json exists but can't be read as a file, so the message must give the
// system's reason instead of saying that none was found.
TEST(NodeDetectorTest, AnUnreadablePackageJsonOrFolderIsSaidAsSuch)
{
    TempDirectory project;
    std::filesystem::create_directories(project.filePath("package.json"));
    EXPECT_EQ(NodeDetector::supportValidation(project.path()).message,
              "Could not read " + project.filePath("package.json") + ": Is a directory.");

    // Tests run as root, who reads everything: the wording is checked on the codes.
    EXPECT_EQ(NodeDetector::unreadablePathMessage("/srv/site", std::make_error_code(std::errc::permission_denied)),
              "Permission denied reading /srv/site.");
    // Two different error codes share one wording, because both mean that access was refused.
    EXPECT_EQ(NodeDetector::unreadablePathMessage("/srv/site", std::make_error_code(std::errc::operation_not_permitted)),
              "Permission denied reading /srv/site.");
    // Other codes fall back to the system's own error text, closed with a full stop.
    EXPECT_EQ(NodeDetector::unreadablePathMessage("/srv/site", std::make_error_code(std::errc::io_error)),
              "Could not read /srv/site: Input/output error.");
}

struct PackageManagerCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    // Not optional, unlike the message above: detection gives "npm" when nothing else fits.
    std::string expected;
};

// A second fixture is needed because a fixture class is bound to a single parameter type.
class PackageManagerTest : public testing::TestWithParam<PackageManagerCase> {};

TEST_P(PackageManagerTest, LockFilesComeBeforeTheDeclaredManager)
{
    TempDirectory project;
    for (const auto& [path, contents] : GetParam().files) {
        if (path.ends_with("/"))
            std::filesystem::create_directories(project.filePath(path));
        else
            writeFile(project.filePath(path), contents);
    }
    EXPECT_EQ(NodeDetector::detectPackageManager(project.path()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    NodeDetector, PackageManagerTest,
    testing::Values(
        PackageManagerCase {"Nothing", {}, "npm"},
        PackageManagerCase {"BunBeatsYarn", {{"bun.lockb", ""}, {"yarn.lock", ""}}, "bun"},
        PackageManagerCase {"BunLockFolder", {{"bun.lock/", ""}}, "bun"},
        PackageManagerCase {"PnpmLock", {{"pnpm-lock.yaml", ""}, {"package.json", R"({"packageManager":"yarn@4"})"}},
                            "pnpm"},
        PackageManagerCase {"YarnLock", {{"yarn.lock", ""}}, "yarn"},
        PackageManagerCase {"DeclaredPnpm", {{"package.json", R"({"packageManager":"pnpm@9.1.0"})"}}, "pnpm"},
        PackageManagerCase {"DeclaredWithHash",
                            {{"package.json", R"({"packageManager":" pnpm@8.15.4+sha512.0bd3a9 "})"}}, "pnpm"},
        PackageManagerCase {"DeclaredInMixedCase", {{"package.json", R"({"packageManager":"YaRn@3.6.1"})"}}, "yarn"},
        PackageManagerCase {"LeadingAtSign", {{"package.json", R"({"packageManager":"@bun@1.1"})"}}, "bun"},
        PackageManagerCase {"OtherManager", {{"package.json", R"({"packageManager":"deno@2"})"}}, "npm"},
        PackageManagerCase {"NotAText", {{"package.json", R"({"packageManager":["yarn"]})"}}, "npm"}),
    [](const testing::TestParamInfo<PackageManagerCase>& info) { return info.param.name; });

// Goes through the three states in turn: nothing there, a plain file of that name, and a real
// folder.
TEST(NodeDetectorTest, NodeModulesMustBeAFolder)
{
    TempDirectory project;
    EXPECT_FALSE(NodeDetector::hasNodeModules(project.path()));
    writeFile(project.filePath("node_modules"), "");
    EXPECT_FALSE(NodeDetector::hasNodeModules(project.path()));
    // The file has to go first, as create_directory can't make a folder where a file of that name
    // stands.
    std::filesystem::remove(project.filePath("node_modules"));
    std::filesystem::create_directory(project.filePath("node_modules"));
    EXPECT_TRUE(NodeDetector::hasNodeModules(project.path()));
}

TEST(NodeDetectorTest, CandidatesFollowTheSearchOrderWithoutRepeats)
{
    TempDirectory home;
    // Given out of order, with pairs that sort differently as text: v9 would come before v22, and
    // v20.9.0 before v20.18.0. The .hidden entry is no version and must be left out.
    for (const char* version : {"v9.11.2", "v22.1.0", "v20.18.0", "v16.20.2", "v18.0.0", "v20.9.0", ".hidden"})
        std::filesystem::create_directories(home.filePath(std::string(".nvm/versions/node/") + version));
    // fnm keeps its versions in another layout, with an extra "installation" level in the expected
    // paths; v10.0.0 is dropped as too old.
    for (const char* version : {"v18.19.1", "v21.7.3", "v10.0.0"})
        std::filesystem::create_directories(home.filePath(std::string(".fnm/node-versions/") + version));
    const std::string h = home.path();
    // PATH holds an empty entry, a blank one, a trailing slash and a repeat of /p/one, and must
    // yield just three candidates. HOME is padded to show that values are trimmed. The blank
    // ASDF_DATA_DIR adds nothing, while MISE_DATA_DIR adds its shims folder ahead of the one under
    // the home.
    const Environment environment {
        {"PATH", "/p/one::  :/p/two/:/p/one:/usr/local/bin"},
        {"HOME", " " + h + "\n"},
        {"NVM_BIN", "/nvm/bin"},
        {"FNM_MULTISHELL_PATH", "/fnm/shell"},
        {"ASDF_DATA_DIR", " "},
        {"MISE_DATA_DIR", "/mise"},
    };

    // /usr/local/bin/node stands third because PATH names it; its later turn among the fixed
    // places is dropped as a repeat. FNM_MULTISHELL_PATH gives two candidates, with and without
    // bin.
    const std::vector<std::string> expected {
        "/p/one/node",
        "/p/two/node",
        "/usr/local/bin/node",
        "/opt/homebrew/bin/node",
        "/opt/local/bin/node",
        "/usr/bin/node",
        "/usr/bin/nodejs",
        "/snap/bin/node",
        "/nvm/bin/node",
        "/fnm/shell/bin/node",
        "/fnm/shell/node",
        "/mise/shims/node",
        h + "/.volta/bin/node",
        h + "/.asdf/shims/node",
        h + "/.mise/shims/node",
        h + "/.fnm/current/bin/node",
        h + "/.local/bin/node",
        // Newest first by version number; 9 and 16 are too old for the engine.
        h + "/.nvm/versions/node/v22.1.0/bin/node",
        h + "/.nvm/versions/node/v20.18.0/bin/node",
        h + "/.nvm/versions/node/v20.9.0/bin/node",
        h + "/.nvm/versions/node/v18.0.0/bin/node",
        h + "/.fnm/node-versions/v21.7.3/installation/bin/node",
        h + "/.fnm/node-versions/v18.19.1/installation/bin/node",
        // Plivar's own, in the user's data folder.
        h + "/.local/share/plivar/node/bin/node",
    };
    // Compares order and length as well as content. The test creates none of these executables, so
    // the list must name places to look without checking that a file is there.
    EXPECT_THAT(NodeDetector::candidateNodePaths(environment), ElementsAreArray(expected));
}

// A HOME of only spaces and tabs counts as unset. Otherwise the home paths would be built on an
// empty prefix and point into the root folder, as in /.volta/bin/node.
TEST(NodeDetectorTest, ABlankHomeAddsNoHomeCandidates)
{
    // Here PATH doesn't name /usr/local/bin, so it keeps its own place after /opt/homebrew/bin.
    const auto candidates = NodeDetector::candidateNodePaths({{"HOME", "  \t"}, {"PATH", "/p"}});
    EXPECT_THAT(candidates, ElementsAreArray({"/p/node", "/opt/homebrew/bin/node", "/usr/local/bin/node",
                                              "/opt/local/bin/node", "/usr/bin/node", "/usr/bin/nodejs",
                                              "/snap/bin/node"}));
}

TEST(NodeDetectorTest, DetectPrefersAnExecutableExplicitPathThenTheFirstExecutableCandidate)
{
    TempDirectory tree;
    writeShellScript(tree.filePath("explicit/node"), "echo v22.11.0\n");
    // Mode 0644 has no execute bit at all, so this file is not executable even for root.
    writeFile(tree.filePath("plain/node"), "not executable", 0644);
    // A folder normally has execute bits, so a test of permissions alone would accept it; a
    // candidate must also be a file.
    std::filesystem::create_directories(tree.filePath("folder/node"));
    writeShellScript(tree.filePath("good/node"), "echo v20.9.0\n");
    // The two unusable entries come first, so good/node is reached only if both are skipped.
    const std::string path = tree.filePath("plain") + ":" + tree.filePath("folder") + ":" + tree.filePath("good");

    // The explicit path wins though its folder is not on PATH, and the space and newline around it
    // are trimmed.
    EXPECT_EQ(NodeDetector::detect({{"PATH", path}, {"PLIVAR_NODE_PATH", " " + tree.filePath("explicit/node") + "\n"}},
                                   std::nullopt),
              tree.filePath("explicit/node"));
    // A missing or unusable explicit path is passed over silently.
    EXPECT_EQ(NodeDetector::detect({{"PATH", path}, {"PLIVAR_NODE_PATH", tree.filePath("missing/node")}}, std::nullopt),
              tree.filePath("good/node"));
    EXPECT_EQ(NodeDetector::detect({{"PATH", path}, {"PLIVAR_NODE_PATH", tree.filePath("plain/node")}}, std::nullopt),
              tree.filePath("good/node"));
}

TEST(NodeDetectorTest, VersionRanges)
{
    // Both lists are needed: a matcher that accepted everything would pass the inside list alone.
    struct Case {
        const char* range;
        std::vector<const char*> inside;
        std::vector<const char*> outside;
    };
    // A space joins conditions that must both hold, and || separates alternatives. Missing parts
    // widen a bound: >20.9 skips the whole 20.9 series, so 20.9.9 fails and 20.10.0 passes; <=20
    // takes in 20.99.0; 20 - 22.1 reaches 22.1.9 but not 22.2.0. ^0.2.3 stops before 0.3.0, since
    // below 1.0 the caret holds the minor number. v9.99.99 fails >=20.9.0 because parts compare as
    // numbers. A range that can't be read, >=twenty, matches nothing.
    const Case cases[] = {
        {">=20.9.0", {"20.9.0", "v20.10.1", "22.0.0"}, {"20.8.9", "18.19.0", "v9.99.99"}},
        {"^18.18.0 || ^19.8.0 || >= 20.0.0", {"18.18.0", "18.99.0", "19.8.1", "20.0.0", "23.1.0"}, {"18.17.9", "19.7.0", "17.0.0"}},
        {">=18.17.0 <19 || >=20.9", {"18.17.0", "18.20.4", "20.9.0"}, {"19.0.0", "20.8.0"}},
        {"~20.9", {"20.9.0", "20.9.7"}, {"20.10.0", "20.8.0"}},
        {"^0.2.3", {"0.2.3", "0.2.9"}, {"0.3.0"}},
        {"20.x", {"20.0.0", "20.99.1"}, {"21.0.0", "19.9.9"}},
        {"20 - 22.1", {"20.0.0", "22.1.9"}, {"22.2.0", "19.9.9"}},
        {">20.9", {"20.10.0"}, {"20.9.9"}},
        {"<=20", {"20.99.0"}, {"21.0.0"}},
        {"*", {"0.0.1", "22.0.0"}, {}},
        {">=twenty", {}, {"20.0.0"}},
    };
    for (const auto& test : cases) {
        // Adds the range to each failure message, which otherwise shows only the version.
        SCOPED_TRACE(test.range);
        for (const char* version : test.inside)
            EXPECT_TRUE(NodeDetector::versionSatisfies(version, test.range)) << version;
        for (const char* version : test.outside)
            EXPECT_FALSE(NodeDetector::versionSatisfies(version, test.range)) << version;
    }
    // Ranges may leave parts out, but the version tested may not, even where 20 would plainly lie
    // above 1.
    EXPECT_FALSE(NodeDetector::versionSatisfies("20", ">=1")) << "a node version has three numbers";
}

TEST(NodeDetectorTest, EveryCandidateIsVersionCheckedAgainstTheProjectsRange)
{
    TempDirectory tree;
    writeShellScript(tree.filePath("old/node"), "echo v18.19.0\n");
    // Succeeds but prints nothing, so its version stays unknown and it can't meet any range.
    writeShellScript(tree.filePath("silent/node"), "exit 0\n");
    writeShellScript(tree.filePath("new/node"), "echo v22.11.0\n");
    // With exec, the sleep replaces the shell, so ending the started process ends the sleep too
    // and leaves no child behind.
    writeShellScript(tree.filePath("hung/node"), "exec sleep 60\n");
    // Joins the folders with colons in the order given, without a leading one, since that would
    // add an empty PATH entry.
    const auto path = [&](std::initializer_list<const char*> folders) {
        std::string joined;
        for (const char* folder : folders)
            joined += (joined.empty() ? "" : ":") + tree.filePath(folder);
        return joined;
    };

    // A project without installed Next.js needs what Next.js 16 needs.
    const std::string project = tree.filePath("project");
    // Has to run before node_modules/next/package.json is written below, or the range would come
    // from that file.
    EXPECT_EQ(NodeDetector::requiredNodeRange(project), ">=20.9.0");
    // The explicit path gets no exemption here: old/node is executable but answers 18.19.0, below
    // 20.9.0, so the search moves on past silent/node to new/node.
    auto chosen = NodeDetector::selectNode({{"PATH", path({"old", "silent", "new"})}, {"PLIVAR_NODE_PATH", tree.filePath("old/node")}},
                                           std::nullopt, NodeDetector::requiredNodeRange(project));
    EXPECT_EQ(chosen.path, tree.filePath("new/node"));
    // The script prints v22.11.0; the stored version has no leading v.
    EXPECT_EQ(chosen.version, "22.11.0");

    // The installed Next.js names its own range (found in a parent's node_modules too).
    writeFile(tree.filePath("node_modules/next/package.json"), R"({"name":"next","engines":{"node":">=23"}})");
    // The file lies in the tree's root while the project is one level below, so the lookup has to
    // climb to the parent.
    EXPECT_EQ(NodeDetector::requiredNodeRange(project), ">=23");
    chosen = NodeDetector::selectNode({{"PATH", path({"old", "silent", "new"})}}, std::nullopt, ">=23");
    EXPECT_EQ(chosen.path, std::nullopt);
    // The message lists the rejected candidates in search order, with the silent one as "unknown".
    EXPECT_THAT(chosen.problem(), testing::StartsWith("This project needs Node.js >=23, but only Node.js 18.19.0 ("
                                                      + tree.filePath("old/node") + "), Node.js unknown ("
                                                      + tree.filePath("silent/node") + "), Node.js 22.11.0 ("
                                                      + tree.filePath("new/node") + ")"));
    // Start and end are matched apart because Node.js copies in the machine's standard places may
    // be listed in between.
    EXPECT_THAT(chosen.problem(), testing::EndsWith(" were found. Install a Node.js version in that range, then reopen the project."));

    // A candidate that never answers is given up on.
    EXPECT_EQ(NodeDetector::nodeVersion(tree.filePath("hung/node")), std::nullopt);
}

TEST(NodeDetectorTest, PlivarsOwnNodeServesWhenNoOtherIsNewEnough)
{
    TempDirectory tree;
    // Version 99, which no Node.js of this machine's folders has.
    writeShellScript(tree.filePath("old/node"), "echo v18.20.4\n");
    // On PATH only in the last case. Its 99.1.0 differs from the 99.0.0 of Plivar's own copies,
    // but the path decides the check.
    writeShellScript(tree.filePath("new/node"), "echo v99.1.0\n");
    // Present in each case that sets HOME, so the XDG_DATA_HOME case also shows that the variable
    // goes ahead of the default folder.
    writeShellScript(tree.filePath("home/.local/share/plivar/node/bin/node"), "echo v99.0.0\n");
    // Under XDG_DATA_HOME the path continues directly with plivar/node, without .local/share.
    writeShellScript(tree.filePath("data/plivar/node/bin/node"), "echo v99.0.0\n");
    const std::string home = tree.filePath("home");
    struct Case {
        const char* name;
        Environment environment;
        std::string chosen;
    };
    // In the first three cases PATH offers only 18.20.4, which >=99 rules out, so the search goes
    // on to Plivar's own copy. A relative XDG_DATA_HOME is ignored and the home's folder is used.
    // The last case shows that this copy comes after PATH: both versions fit, and the one on PATH
    // is taken.
    const Case cases[] = {
        {"in the home's data folder", {{"PATH", tree.filePath("old")}, {"HOME", home}},
         home + "/.local/share/plivar/node/bin/node"},
        {"in XDG_DATA_HOME", {{"PATH", tree.filePath("old")}, {"HOME", home}, {"XDG_DATA_HOME", tree.filePath("data")}},
         tree.filePath("data/plivar/node/bin/node")},
        {"a relative XDG_DATA_HOME is not one", {{"PATH", tree.filePath("old")}, {"HOME", home}, {"XDG_DATA_HOME", "data"}},
         home + "/.local/share/plivar/node/bin/node"},
        {"a Node.js of the PATH new enough comes first", {{"PATH", tree.filePath("old") + ":" + tree.filePath("new")}, {"HOME", home}},
         tree.filePath("new/node")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NodeDetector::selectNode(c.environment, std::nullopt, ">=99").path, c.chosen);
    }
}

TEST(NodeDetectorTest, VendoredNodeSitsInTheResourcesFolder)
{
    TempDirectory resources;
    // No resources folder and a folder without a node file give the same empty result, not an
    // error.
    EXPECT_EQ(NodeDetector::findVendoredNode(std::nullopt), std::nullopt);
    EXPECT_EQ(NodeDetector::findVendoredNode(resources.path()), std::nullopt);
    // The script prints no version and its path is still returned, so finding the vendored copy
    // doesn't depend on what it answers.
    writeShellScript(resources.filePath("node"), "exit 0\n");
    EXPECT_EQ(NodeDetector::findVendoredNode(resources.path()), resources.filePath("node"));
}

} // namespace
} // namespace plivar
