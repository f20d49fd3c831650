/*
 * Checks that project files changed during an automation run can be put back from a journal kept
 * on disk. Tests preserve files, change or remove them, then restore either through the same
 * object or through the static recovery that a later run would call. They also look at the journal
 * directory itself, which goes away after a complete restore and stays when a file could not be
 * written back. Paths that lead out of the project must be refused.
 */
#include "Plivar/Automation/PreservedProjectFiles.hpp"

#include "Plivar/Automation/Phase3ScenarioReport.hpp"
#include "Support/AtomicFile.hpp"
#include "Support/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

namespace plivar {
namespace {

// Bytes, not text: no UTF-8, an embedded NUL.
const std::string kBytes("b\xff\x00z", 4);

// Each test starts with a fresh project folder holding one nested text file and one file of raw
// bytes, so a restore that treats contents as text would show up.
class PreservedProjectFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Makes src as well as src/app, which both writes below need.
        g_mkdir_with_parents(project.filePath("src/app").c_str(), 0755);
        write("src/app/page.tsx", "page");
        write("src/b.tsx", kBytes);
    }

    void write(const std::string& relative, const std::string& contents)
    {
        writeFileAtomically(project.filePath(relative), contents);
    }
    std::string read(const std::string& relative) const { return readTextFile(project.filePath(relative)); }
    // The location follows from the project path alone, which is what lets a later run find the
    // journal without the object that wrote it.
    std::string journal() const { return PreservedProjectFiles::journalDirectory(project.path()); }

    TempDirectory project;
};

TEST_F(PreservedProjectFilesTest, FirstSnapshotWinsAndRestoreRemovesTheJournal)
{
    PreservedProjectFiles files(project.path());
    files.preserve("src/app/page.tsx");
    files.preserve("src/b.tsx");
    write("src/app/page.tsx", "edited once");
    // Preserving the same file again after an edit must not replace the first copy. Otherwise the
    // restore would bring back "edited once" in place of "page".
    files.preserve("src/app/page.tsx");
    write("src/app/page.tsx", "edited twice");

    struct stat info {};
    ASSERT_EQ(g_stat(journal().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must give access to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The parent folder was deleted meanwhile: it is made again.
    g_remove(project.filePath("src/b.tsx").c_str());
    EXPECT_TRUE(files.restore().empty());
    EXPECT_EQ(read("src/app/page.tsx"), "page");
    EXPECT_EQ(read("src/b.tsx"), kBytes);
    EXPECT_FALSE(g_file_test(journal().c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(files.restore().empty()); // harmless twice
}

TEST_F(PreservedProjectFilesTest, ARestoreInTheMiddleOfARunKeepsTheJournalForACrashAfterIt)
{
    PreservedProjectFiles files(project.path());
    files.preserve("src/app/page.tsx");
    write("src/app/page.tsx", "edited");
    EXPECT_TRUE(files.restoreKeepingJournal().empty());
    EXPECT_EQ(read("src/app/page.tsx"), "page");

    // The run changes the file again and dies: the next one puts it back.
    write("src/app/page.tsx", "edited after the restore");
    // Recovery gets only the project path, so it has to work from the journal on disk and not from
    // the object above.
    EXPECT_EQ(PreservedProjectFiles::recoverInterruptedRun(project.path()),
        std::vector<std::string> {"Restored files left by an interrupted run: src/app/page.tsx"});
    EXPECT_EQ(read("src/app/page.tsx"), "page");
}

TEST_F(PreservedProjectFilesTest, AFailedRestoreIsNotedAndTheRestGoesOn)
{
    PreservedProjectFiles files(project.path());
    files.preserve("src/app/page.tsx");
    files.preserve("src/b.tsx");
    write("src/b.tsx", "changed");
    // A folder where the first file was makes its write fail.
    g_remove(project.filePath("src/app/page.tsx").c_str());
    g_mkdir(project.filePath("src/app/page.tsx").c_str(), 0755);
    // The inner folder keeps the blocking folder from being empty, so a plain remove cannot clear
    // it out of the way.
    g_mkdir(project.filePath("src/app/page.tsx/inner").c_str(), 0755);

    const auto notes = files.restore();
    ASSERT_EQ(notes.size(), 1u);
    // Searching backwards from position 0 tests for a prefix. The rest of the note is the cause of
    // the error and is not pinned down.
    EXPECT_EQ(notes[0].rfind("Failed to restore src/app/page.tsx: ", 0), 0u) << notes[0];
    EXPECT_EQ(read("src/b.tsx"), kBytes);
    // Kept for the next run, since not everything is back.
    EXPECT_TRUE(g_file_test(journal().c_str(), G_FILE_TEST_IS_DIR));
}

TEST_F(PreservedProjectFilesTest, PathsOutsideTheProjectAreRefused)
{
    TempDirectory outside;
    writeFileAtomically(outside.filePath("secret"), "s");
    // The path link/secret looks as if it lies inside the project and leaves it only once the link
    // is followed. The other two paths leave it by climbing up and by being absolute.
    ASSERT_EQ(symlink(outside.path().c_str(), project.filePath("link").c_str()), 0);
    PreservedProjectFiles files(project.path());
    for (const std::string& path : std::vector<std::string> { "../secret", "link/secret", outside.filePath("secret") })
        EXPECT_THROW(files.preserve(path), Phase3AutomationError) << path;
    // A refused path must not leave an entry behind, or a later restore would act on it.
    EXPECT_TRUE(files.files().empty());
}

TEST_F(PreservedProjectFilesTest, AnInterruptedRunIsPutBackFirst)
{
    // With no journal present there is nothing to report and no error.
    EXPECT_TRUE(PreservedProjectFiles::recoverInterruptedRun(project.path()).empty());
    {
        // The object goes out of scope without a restore, so its destruction has to leave the
        // changed files and the journal as they are.
        PreservedProjectFiles killedRun(project.path());
        killedRun.preserve("src/b.tsx");
        killedRun.preserve("src/app/page.tsx");
        write("src/app/page.tsx", "left changed");
        write("src/b.tsx", "left changed");
    }
    // The files were preserved the other way round, so the note does not list them in the order of
    // the preserve calls.
    EXPECT_EQ(PreservedProjectFiles::recoverInterruptedRun(project.path()),
        std::vector<std::string> { "Restored files left by an interrupted run: src/app/page.tsx, src/b.tsx" });
    EXPECT_EQ(read("src/app/page.tsx"), "page");
    EXPECT_EQ(read("src/b.tsx"), kBytes);
    EXPECT_FALSE(g_file_test(journal().c_str(), G_FILE_TEST_EXISTS));
}

} // namespace
} // namespace plivar
