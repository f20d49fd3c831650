/*
 * Checks what the history sidebar shows and which requests it passes on. Free functions turn
 * checkpoints into timeline rows and detail cards, and their tests need no store. The model tests
 * run against a real editing store from the base fixture: they change its history or start an
 * undo, then read the model's answers. Undo, redo, jump and open reach only recording callbacks
 * there, so a test can tell a forwarded request from a dropped one.
 */
#include "HistoryTestEntries.hpp"

#include "../../Stores/EditingStoreFixture.hpp"
#include "Plivar/Services/Sidebar/HistorySidebarModel.hpp"

#include <filesystem>

namespace plivar {
namespace {

using namespace history_test;
using Phase = SessionHistory::EntryPhase;
using Summary = SessionHistory::FileChangeSummary;

// -- Rows and markers ----------------------------------------------------------------

TEST(HistoryTimeline, RowsJumpAfterTheirNewestCheckpointAndEndWithSessionStart)
{
    // Without checkpoints there is not even a Session Start row.
    EXPECT_TRUE(historyTimelineRows({}, 0).empty());

    // Seven class edits of one element, four applied.
    const auto rows = historyTimelineRows(cardClassEdits(7), 4);
    struct Expected {
        std::string title;
        std::string automationID;
        std::int64_t jumpCursor;
        HistoryRowFill fill;
        HistoryRowMarker marker;
        double opacity;
        HistoryDetailsTarget target;
    };
    // With the cursor at 4, c7 to c5 fold as upcoming, c4 stands alone as current and c3 to c1
    // fold as applied. Each row jumps to the position of its newest checkpoint, so the first one
    // carries 7, and the automation ID ends in the same number. Session Start follows with cursor
    // 0.
    const std::vector<Expected> expected {
        {"3x Classes Updated on Card 7", "plivar.history.entry.7", 7, HistoryRowFill::upcoming,
         {HistoryMarkerTone::accent, 0.55}, 0.6, HistoryEntryTarget {"c7"}},
        {"Classes Updated on Card 4", "plivar.history.entry.4", 4, HistoryRowFill::current,
         {HistoryMarkerTone::accent, 1.0}, 1.0, HistoryEntryTarget {"c4"}},
        {"3x Classes Updated on Card 3", "plivar.history.entry.3", 3, HistoryRowFill::applied,
         {HistoryMarkerTone::accent, 0.9}, 1.0, HistoryEntryTarget {"c3"}},
        {"Session Start", "plivar.history.entry.0", 0, HistoryRowFill::applied,
         {HistoryMarkerTone::secondary, 0.9}, 1.0, HistorySessionStartTarget {}},
    };
    // Must stop the test on a mismatch, because the loop indexes expected by the size of rows.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        EXPECT_EQ(row.title, expected[index].title);
        EXPECT_EQ(row.automationID, expected[index].automationID);
        EXPECT_EQ(row.jumpCursor, expected[index].jumpCursor);
        EXPECT_EQ(row.fill(), expected[index].fill) << row.title;
        EXPECT_EQ(row.marker(), expected[index].marker) << row.title;
        EXPECT_EQ(row.opacity(), expected[index].opacity) << row.title;
        EXPECT_EQ(row.detailsTarget, expected[index].target) << row.title;
    }
    EXPECT_EQ(rows[0].detail, "Latest: detail of c7");
    EXPECT_EQ(rows.back().detail, "Return to the original source state for this session");
    // Session Start stands for no checkpoint, so code that reads a row's entry has to allow for an
    // empty one.
    EXPECT_EQ(rows.back().entry, std::nullopt);

    // At the start every checkpoint is undone and Session Start is current.
    const auto atStart = historyTimelineRows(cardClassEdits(2), 0);
    EXPECT_TRUE(atStart.back().isCurrent);
    EXPECT_EQ(atStart.back().marker(), (HistoryRowMarker {HistoryMarkerTone::accent, 1.0}));
    EXPECT_EQ(atStart.front().opacity(), 0.6);
    // None of the rows above yields this pair of tone and strength, so the marker function is
    // called directly.
    EXPECT_EQ(historyRowMarker(false, false, true), (HistoryRowMarker {HistoryMarkerTone::secondary, 0.6}));
}

// -- The model -------------------------------------------------------------------------

class HistoryModelTest : public editing_test::EditingStoreTest {
protected:
    // Builds the model on the fixture's store. The callbacks only append text to calls and never
    // touch the store, so a forwarded undo or jump leaves the cursor where it was. A second call
    // would replace the first model and invalidate the reference returned for it.
    HistorySidebarModel& makeModel()
    {
        model = std::make_unique<HistorySidebarModel>(HistorySidebarWiring {
            .editingStore = *store,
            .projectSessionStore = session,
            .onUndo = [this] { calls.push_back("undo"); },
            .onRedo = [this] { calls.push_back("redo"); },
            .onJumpToCursor = [this](std::int64_t cursor) { calls.push_back("jump " + std::to_string(cursor)); },
            .onOpenFile = [this](const std::string& path, std::int64_t line, std::int64_t column) {
                calls.push_back("open " + path + ":" + std::to_string(line) + ":" + std::to_string(column));
            },
        });
        // Connected after construction, so modelChanges counts only signals sent from here on.
        model->changed.connect([this] { ++modelChanges; });
        return *model;
    }

    void TearDown() override
    {
        // The model is wired to the base fixture's store, so it goes before the base class tears
        // down. Left to the member's own destructor, it would outlive that teardown.
        model.reset();
        EditingStoreTest::TearDown();
    }

    void appendEdit(const std::string& oid)
    {
        // Writes straight to the session history, without an engine call or a file. The new entry
        // counts as applied at once: after two calls undo is possible and redo is not.
        store->sessionHistory().appendPending(classEdit(oid, "a", "b"), std::nullopt, std::nullopt, {});
    }

    // Null until a test calls makeModel.
    std::unique_ptr<HistorySidebarModel> model;
    std::vector<std::string> calls;
    int modelChanges = 0;
};

TEST_F(HistoryModelTest, UndoAndRedoFollowTheCursorAndTheBusyFlag)
{
    // The model exists before any entry does, so the later answers show that it follows the live
    // history and not a copy taken at construction.
    auto& history = makeModel();
    EXPECT_TRUE(history.isEmpty());
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());

    appendEdit("o1");
    appendEdit("o2");
    EXPECT_TRUE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    // Moves the cursor from 2 to 0 directly in the history, so no undo operation starts and the
    // busy flag stays out of this test.
    store->sessionHistory().moveUndoCursor();
    store->sessionHistory().moveUndoCursor();
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.canRedo());
    // At cursor 0 there is nothing to undo, so the first call is dropped and only the redo reaches
    // its callback.
    history.undo();
    history.redo();
    EXPECT_EQ(calls, (std::vector<std::string> {"redo"}));
}

TEST_F(HistoryModelTest, EveryControlWaitsWhileAHistoryOperationRuns)
{
    // Runs one edit through the store with a scripted engine reply, so that the checkpoint has a
    // recorded file change. The open checks below need one.
    writeProjectFile("app/page.tsx", "a\n");
    place("o1", "app/page.tsx");
    rewriteOn("applyEdit", "app/page.tsx", "b\n");
    enqueue(classEdit("o1", "a", "b"));
    fireDebounce();
    auto& history = makeModel();
    ASSERT_TRUE(history.canUndo());

    // Holding the reply keeps the undo unfinished, so the busy state can be observed. The hold has
    // to be in place before undo() runs, or the reply could arrive while events are processed.
    auto held = engine.fake.restoreFilesReplies.holdNext();
    store->undo();
    runPendingEvents();
    ASSERT_TRUE(store->isHistoryOperationInProgress());
    EXPECT_TRUE(history.isBusy());
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    const auto rows = history.rows();
    // The last row is Session Start, a valid target at any other time, so only the busy state can
    // stop this jump.
    history.jump(rows.back());
    const auto card = historyChangeSummaryCard(rows.front().entry->changeSummaries.at(0), projectDir);
    // Without a path, open() would have nothing to open, and the empty calls list would prove
    // nothing about the busy state.
    ASSERT_TRUE(card.openPath);
    history.open(card);
    EXPECT_TRUE(calls.empty());

    held.resolve(editing_test::okResult());
    settle();
    EXPECT_FALSE(history.isBusy());
    history.jump(history.rows().front());
    history.open(card);
    EXPECT_EQ(calls, (std::vector<std::string> {"jump 1", "open " + *card.openPath + ":1:1"}));
}

TEST_F(HistoryModelTest, AtMostOneDetailsPopoverIsOpenAndACursorMoveClosesIt)
{
    appendEdit("o1");
    appendEdit("o2");
    auto& history = makeModel();
    // Targets name a checkpoint by its ID and not by its row, so they stay valid when rows are
    // rebuilt.
    const HistoryDetailsTarget first = HistoryEntryTarget {store->sessionHistory().entries()[1].id};
    const HistoryDetailsTarget start = HistorySessionStartTarget {};

    history.setDetailsShown(first, true);
    history.setDetailsShown(start, true);
    EXPECT_TRUE(history.isDetailsShown(start));
    EXPECT_FALSE(history.isDetailsShown(first));
    // The first popover closing after the second opened changes nothing.
    history.setDetailsShown(first, false);
    EXPECT_TRUE(history.isDetailsShown(start));
    history.setDetailsShown(start, false);
    EXPECT_EQ(history.detailPopoverTarget(), std::nullopt);

    // New entries without a cursor move (a pending checkpoint saved) keep it.
    history.setDetailsShown(first, true);
    // Opening and closing popovers may have signalled too, so the count restarts here to cover the
    // commit alone.
    modelChanges = 0;
    ASSERT_TRUE(store->sessionHistory().commitOldestAppliedPendingEntryWithoutSnapshots());
    EXPECT_TRUE(history.isDetailsShown(first));
    EXPECT_EQ(modelChanges, 1);

    // Takes the cursor from 2 to 1. The popover closes although its checkpoint is still in the
    // list.
    store->sessionHistory().moveUndoCursor();
    EXPECT_EQ(history.detailPopoverTarget(), std::nullopt);
}

// -- Details ----------------------------------------------------------------------------

Summary summary(std::string filePath, std::vector<std::string> before, std::vector<std::string> after)
{
    // The line count is the longer side, so {"a", "b"} against {"c"} gives 2. Designated
    // initializers are evaluated in order, so the sizes are read before the two vectors are moved
    // from.
    return Summary {
        .filePath = std::move(filePath),
        .startLine = 12,
        .changedLineCount = static_cast<std::int64_t>(std::max(before.size(), after.size())),
        .beforeSnippet = std::move(before),
        .afterSnippet = std::move(after),
    };
}

TEST(HistoryDetails, SessionStartAndCheckpointsWithoutADiff)
{
    // An absent entry stands for Session Start. It sets no maximum height for the viewport, unlike
    // a checkpoint.
    const auto start = historyDetailsContent(std::nullopt, "/project");
    EXPECT_EQ(start.popoverTitle, "Session Start");
    EXPECT_EQ(start.badgeTitle, "Start");
    EXPECT_EQ(start.viewportMaximumHeight, std::nullopt);
    EXPECT_EQ(start.title, "Session Start");
    EXPECT_EQ(start.detail, "This restores the original source state from when the current project session began.");
    EXPECT_TRUE(start.cards.empty());

    // The helper records no file changes, so the content explains the missing diff and keeps the
    // smallest height, 380.
    const auto pending =
        historyDetailsContent(checkpoint("p1", classEdit("card"), "Insert <div>", Phase::pending), "/project");
    EXPECT_EQ(pending.popoverTitle, "Checkpoint Details");
    EXPECT_EQ(pending.badgeTitle, "Pending");
    EXPECT_EQ(pending.title, "<div> Inserted");
    EXPECT_EQ(pending.detail, "detail of p1");
    EXPECT_EQ(pending.emptyDiffText, "This checkpoint does not have a recorded file diff yet.");
    EXPECT_EQ(pending.viewportMaximumHeight, 380);
}

TEST(HistoryDetails, ChangedFilesHeaderAndViewportGrowWithTheFiles)
{
    struct Case {
        std::size_t files;
        std::string header;
        std::string filesBadge;
        std::string linesBadge;
        int viewport;
    };
    // Each file adds 2 changed lines, so five files make 10. One file takes the singular wording.
    const std::vector<Case> cases {
        {1, "Changed File", "1 file", "2 lines", 380},
        {2, "Changed Files", "2 files", "4 lines", 460},
        {5, "Changed Files", "5 files", "10 lines", 520},
    };
    for (const auto& entry : cases) {
        auto saved = checkpoint("c1", classEdit("card"), "Update Classes on Card");
        for (std::size_t index = 0; index < entry.files; ++index)
            saved.changeSummaries.push_back(summary("src/f" + std::to_string(index) + ".tsx", {"a", "b"}, {"c"}));
        const auto content = historyDetailsContent(saved, std::nullopt);
        EXPECT_EQ(content.badgeTitle, "Saved");
        EXPECT_EQ(content.emptyDiffText, std::nullopt);
        EXPECT_EQ(content.changedFilesTitle, entry.header);
        EXPECT_EQ(content.filesBadge, (HistoryBadge {entry.filesBadge, HistoryBadgeTone::neutral}));
        EXPECT_EQ(content.linesBadge, (HistoryBadge {entry.linesBadge, HistoryBadgeTone::neutral}));
        EXPECT_EQ(content.viewportMaximumHeight, entry.viewport);
        EXPECT_EQ(content.cards.size(), entry.files);
    }
}

TEST(HistoryDetails, CardsNameTheKindAndToneBothColumns)
{
    using Tone = HistoryBadgeTone;
    auto withPreviews = summary("app/page.tsx", {}, {});
    withPreviews.beforePreview = "<p>Old</p>";
    withPreviews.afterPreview = "<p>New</p>";
    struct Case {
        std::string name;
        Summary summary;
        HistoryBadge kind;
        HistoryDiffColumn before;
        HistoryDiffColumn after;
    };
    // The kind depends on which snippets have lines: only after is Added, only before is Removed,
    // both or neither is Modified. The empty side of an added or removed file turns neutral, but
    // with neither side present both columns keep their usual tones. Snippet lines are joined with
    // newlines, and a preview fills a column whose snippet is empty.
    const std::vector<Case> cases {
        {"added", summary("app/page.tsx", {}, {"<div />"}), {"Added", Tone::added},
         {"Before", std::nullopt, Tone::neutral}, {"After", "<div />", Tone::added}},
        {"removed", summary("app/page.tsx", {"<div>", "</div>"}, {}), {"Removed", Tone::removed},
         {"Before", "<div>\n</div>", Tone::removed}, {"After", std::nullopt, Tone::neutral}},
        {"modified", summary("app/page.tsx", {"a & b"}, {"<b>"}), {"Modified", Tone::modified},
         {"Before", "a & b", Tone::removed}, {"After", "<b>", Tone::added}},
        {"neither side", summary("app/page.tsx", {}, {}), {"Modified", Tone::modified},
         {"Before", std::nullopt, Tone::removed}, {"After", std::nullopt, Tone::added}},
        {"previews only", withPreviews, {"Modified", Tone::modified}, {"Before", "<p>Old</p>", Tone::removed},
         {"After", "<p>New</p>", Tone::added}},
    };
    for (const auto& entry : cases) {
        const auto card = historyChangeSummaryCard(entry.summary, std::nullopt);
        EXPECT_EQ(card.kindBadge, entry.kind) << entry.name;
        EXPECT_EQ(card.before, entry.before) << entry.name;
        EXPECT_EQ(card.after, entry.after) << entry.name;
    }

    // The path is absolute and no project folder is given, yet the card still shows a short form.
    // "L12" comes from the start line, and one changed line takes the singular.
    auto header = summary("/tmp/site/app/page.tsx", {"a"}, {"b"});
    header.preview = "Classes changed";
    const auto card = historyChangeSummaryCard(header, std::nullopt);
    EXPECT_EQ(card.shortPath, "app/page.tsx");
    EXPECT_EQ(card.lineBadge.text, "L12");
    EXPECT_EQ(card.lineCountBadge.text, "1 line");
    EXPECT_EQ(card.preview, "Classes changed");
    EXPECT_EQ(card.openPath, std::nullopt) << "no project folder, no Open";
}

TEST(HistoryDetails, OpenIsOfferedOnlyForFilesInsideTheProject)
{
    TempDirectory project;
    TempDirectory elsewhere;
    std::filesystem::create_directories(project.filePath("app"));
    // The link sits inside the project but leads out of it, so a check of the path text alone
    // would accept files below it.
    std::filesystem::create_directory_symlink(elsewhere.path(), project.filePath("escape"));
    // Expected paths use the resolved root, because a temporary folder may itself be reached
    // through a symbolic link.
    const std::string root = std::filesystem::canonical(project.path()).string();

    struct Case {
        std::string filePath;
        std::optional<std::string> openPath;
    };
    // Relative paths start at the project folder, and absolute ones are accepted when they lie
    // inside it. The file itself need not exist, since only the app folder is created here. A path
    // that leaves through "..", through the link or from the start gets no Open, and neither does
    // an empty one.
    const std::vector<Case> cases {
        {"app/page.tsx", root + "/app/page.tsx"},
        {project.filePath("app/page.tsx"), root + "/app/page.tsx"},
        {"../outside.tsx", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"escape/page.tsx", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(historyChangeSummaryCard(summary(entry.filePath, {"a"}, {"b"}), project.path()).openPath,
                  entry.openPath)
            << entry.filePath;
}

} // namespace
} // namespace plivar
