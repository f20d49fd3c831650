/*
 * Pins down what a startup failure tells the rest of the program: its kind, its text and how it
 * behaves when thrown. A table pairs errors built by the static factories with the kind and the
 * exact text they must give, read through both errorDescription() and what(). Separate tests then
 * cover the empty detail, equality between errors and recovering the concrete type from a
 * std::runtime_error handler. The tests share no state apart from one constant sentence.
 */
#include "Plivar/Models/StartupError.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

// The sentence shared by the notNextJsProject rows. What follows depends on the detail: a given
// detail comes after a blank line, while no detail puts a single space and the general hint there
// instead.
const std::string kNotNextJs = "The selected folder doesn\u2019t look like a supported Next.js project.";

TEST(StartupError, DescribesEveryCase)
{
    struct Case {
        StartupError error;
        StartupError::Kind kind;
        std::string description;
    };
    // Expected texts are written out in full, so a changed prefix or separator fails here.
    // Prefixes stay even when the detail is empty, as in "Failed to install dependencies: ", but
    // engineStopped drops the space that would have joined its detail.
    const Case cases[] = {
        { StartupError::projectFolderUnavailable("The selected folder no longer exists."),
            StartupError::Kind::projectFolderUnavailable, "The selected folder no longer exists." },
        { StartupError::projectFolderUnavailable(""), StartupError::Kind::projectFolderUnavailable, "" },
        { StartupError::notNextJsProject("No package.json found."), StartupError::Kind::notNextJsProject,
            kNotNextJs + "\n\nNo package.json found." },
        // The detail is appended verbatim, surrounding blanks and all.
        { StartupError::notNextJsProject(" two\nlines "), StartupError::Kind::notNextJsProject, kNotNextJs + "\n\n two\nlines " },
        { StartupError::notNextJsProject(), StartupError::Kind::notNextJsProject,
            kNotNextJs + " Plivar expects a local app with Next.js in package.json plus an app/ or pages/ router." },
        { StartupError::dependencyInstallFailed("npm exited with status 1"), StartupError::Kind::dependencyInstallFailed,
            "Failed to install dependencies: npm exited with status 1" },
        { StartupError::dependencyInstallFailed(""), StartupError::Kind::dependencyInstallFailed,
            "Failed to install dependencies: " },
        { StartupError::engineStartFailed("port in use."), StartupError::Kind::engineStartFailed,
            "Failed to start engine: port in use." },
        // Another window having the project is no failure to start.
        { StartupError::projectOpenElsewhere("This project is open in another Plivar window."),
            StartupError::Kind::engineStartFailed, "This project is open in another Plivar window." },
        { StartupError::engineStopped("Engine exited with code 1. Recent logs:\nboom"), StartupError::Kind::engineStopped,
            "The project engine stopped unexpectedly. Engine exited with code 1. Recent logs:\nboom" },
        { StartupError::engineStopped(""), StartupError::Kind::engineStopped, "The project engine stopped unexpectedly." },
        { StartupError::devServerFailed(" crashed "), StartupError::Kind::devServerFailed, "Dev server failed:  crashed " },
        { StartupError::nodeNotFound(), StartupError::Kind::nodeNotFound,
            "Node.js was not found. Install Node.js on this computer, then reopen the project." },
    };
    for (const auto& testCase : cases) {
        // The expected text labels a failure, since the loop body is the same line for every row.
        SCOPED_TRACE(testCase.description);
        EXPECT_EQ(testCase.error.kind(), testCase.kind);
        EXPECT_EQ(testCase.error.errorDescription(), testCase.description);
        // EXPECT_STREQ compares characters; comparing the two pointers would fail even for equal
        // text.
        EXPECT_STREQ(testCase.error.what(), testCase.description.c_str());
    }
}

TEST(StartupError, EmptyDetailReadsLikeNoDetail)
{
    // An empty detail must give the general hint, not a sentence followed by a dangling blank
    // line.
    EXPECT_EQ(StartupError::notNextJsProject("").errorDescription(), StartupError::notNextJsProject().errorDescription());
    // Exactly one blank between the two sentences.
    EXPECT_NE(StartupError::notNextJsProject().errorDescription().find("project. Plivar expects"), std::string::npos);
}

TEST(StartupError, KeepsTheCaseAndItsValue)
{
    const auto detailed = StartupError::notNextJsProject("missing app/");
    EXPECT_EQ(detailed.detail(), "missing app/");
    // The raw value stays readable without its prefix: message() gives "boom", although the
    // description of an engineStartFailed error puts "Failed to start engine: " before it.
    EXPECT_EQ(StartupError::engineStartFailed("boom").message(), "boom");

    // Same text, different case: a consumer can still tell them apart.
    EXPECT_NE(StartupError::projectFolderUnavailable("Failed to start engine: x"), StartupError::engineStartFailed("x"));
    // Equality goes by kind and value, so two separately built errors compare equal.
    EXPECT_EQ(StartupError::devServerFailed("x"), StartupError::devServerFailed("x"));
}

TEST(StartupError, CrossesAThrow)
{
    try {
        throw StartupError::nodeNotFound();
    } catch (const std::runtime_error& error) {
        // The handler holds a reference to the base class, so the thrown object keeps its concrete
        // type and the cast can reach kind(). Catching by value would slice it and the cast would
        // give null.
        const auto* startup = dynamic_cast<const StartupError*>(&error);
        // Must be an ASSERT, because the next line dereferences the pointer.
        ASSERT_NE(startup, nullptr);
        EXPECT_EQ(startup->kind(), StartupError::Kind::nodeNotFound);
    }
}

} // namespace
} // namespace plivar
