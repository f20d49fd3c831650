/*
 * Checks how a checkpoint list and an undo cursor become the folded groups of the history display,
 * and how an imperative checkpoint label becomes a past-tense title. The grouping tests build
 * entries with the shared helpers and pass them to visualGroups. Most of them compare one compact
 * string per result, so order, size, state and cursors are checked together. The tests share no
 * state and can run in any order.
 */
#include "HistoryTestEntries.hpp"

#include "Plivar/Services/Sidebar/HistoryGrouping.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

using namespace history_test;
using Phase = SessionHistory::EntryPhase;

// Each group as "<primary id>x<count>:<state>@<target>/<oldest target>".
std::string describe(const std::vector<VisualHistoryGroup>& groups)
{
    // Keeps the groups in the order visualGroups returns them, which the cases expect to be newest
    // first. No groups give an empty string.
    std::string text;
    for (const auto& group : groups) {
        if (!text.empty())
            text += ' ';
        text += group.primaryEntry.id + "x" + std::to_string(group.count) + ":" + group.stateBucket + "@"
            + std::to_string(group.targetCursor) + "/" + std::to_string(group.oldestTargetCursor);
    }
    return text;
}

TEST(HistoryGrouping, FoldsRunsOfSmallEditsOfOneElement)
{
    // Takes the list by value and returns it, so calls can nest to append several entries.
    auto withEntry = [](std::vector<SessionHistory::Entry> entries, SessionHistory::Entry extra) {
        entries.push_back(std::move(extra));
        return entries;
    };
    struct Case {
        std::string name;
        std::vector<SessionHistory::Entry> entries;
        std::size_t cursor;
        std::string groups;
    };
    // The cursor counts applied entries: the entry at that 1-based position is current, lower ones
    // are applied and higher ones upcoming. Runs are cut from the newest end and never cross a
    // state. Seven edits at cursor 7 give c7 alone, then c6 to c3 as a full four, then c2 and c1.
    const std::vector<Case> cases {
        {"empty", {}, 0, ""},
        {"the current checkpoint stands alone", cardClassEdits(5), 5, "c5x1:current@5/5 c4x4:applied@4/1"},
        {"at most four a row", cardClassEdits(7), 7, "c7x1:current@7/7 c6x4:applied@6/3 c2x2:applied@2/1"},
        {"before an undo", cardClassEdits(3), 3, "c3x1:current@3/3 c2x2:applied@2/1"},
        {"after an undo", cardClassEdits(3), 2, "c3x1:upcoming@3/3 c2x1:current@2/2 c1x1:applied@1/1"},
        {"cursor 0", cardClassEdits(5), 0, "c5x4:upcoming@5/2 c1x1:upcoming@1/1"},
        {"pending beside saved",
         withEntry(cardClassEdits(2), checkpoint("p3", classEdit("card"), "Update Classes on Card", Phase::pending)),
         2, "p3x1:upcoming@3/3 c2x1:current@2/2 c1x1:applied@1/1"},
        {"pending beside saved, both applied",
         withEntry(withEntry(cardClassEdits(2),
                             checkpoint("p3", classEdit("card"), "Update Classes on Card", Phase::pending)),
                   checkpoint("p4", classEdit("card"), "Update Classes on Card", Phase::pending)),
         4, "p4x1:current@4/4 p3x1:applied@3/3 c2x2:applied@2/1"},
        {"another kind of edit",
         withEntry(cardClassEdits(2), checkpoint("t3", textEdit("card"), "Edit Text in Card")), 0,
         "t3x1:upcoming@3/3 c2x2:upcoming@2/1"},
        {"another element",
         withEntry(cardClassEdits(2), checkpoint("o3", classEdit("other"), "Update Classes on Other")), 0,
         "o3x1:upcoming@3/3 c2x2:upcoming@2/1"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(describe(visualGroups(entry.entries, entry.cursor)), entry.groups) << entry.name;
}

TEST(HistoryGrouping, StructuralEditsNeverFoldEvenWithEqualKeys)
{
    const std::vector<EditAction> actions {
        EditAction::Move {"card", "list", std::nullopt, std::nullopt},
        EditAction::Delete {"card"},
        EditAction::Insert {"div", "list", std::nullopt, std::nullopt},
        EditAction::CopyPaste {"card", "list", std::nullopt, "div", std::nullopt, std::nullopt},
        EditAction::DesignTokenUpdate {"primary", "--primary", "app/globals.css", 3, "#000", "#111"},
    };
    for (const auto& action : actions) {
        // The three entries share one action, and cursor 0 makes them all upcoming, so neither the
        // element nor the state can separate them. Only the kind of edit is left to keep each at a
        // count of 1.
        const std::vector<SessionHistory::Entry> entries {checkpoint("a", action, "A"), checkpoint("b", action, "B"),
                                                          checkpoint("c", action, "C")};
        EXPECT_EQ(describe(visualGroups(entries, 0)), "cx1:upcoming@3/3 bx1:upcoming@2/2 ax1:upcoming@1/1")
            << toString(action.kind());
    }
}

TEST(HistoryGrouping, TitlesAndDetailsComeFromTheNewestCheckpoint)
{
    auto entries = cardClassEdits(3);
    // Relabels the oldest entry, which folds under c2. The second group must still read "2x
    // Classes Updated on Card 2", with nothing taken from c1.
    entries[0].label = "Add Classes to Card";
    const auto groups = visualGroups(entries, 3);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title(), "Classes Updated on Card 3");
    EXPECT_EQ(groups[0].detail(), "detail of c3");
    EXPECT_EQ(groups[1].title(), "2x Classes Updated on Card 2");
    EXPECT_EQ(groups[1].detail(), "Latest: detail of c2");
}

TEST(HistoryGrouping, PastTenseTitles)
{
    // A verb counts only with its capital and its trailing space, so "Move " changes while "Move"
    // and "move Card" stay as they are. "Update" is rewritten before "Classes" but not before
    // "Token".
    const std::vector<std::pair<std::string, std::string>> cases {
        {"Move Card", "Card Moved"},
        {"Move ", " Moved"},
        {"Delete Card", "Card Deleted"},
        {"Insert <div>", "<div> Inserted"},
        {"Paste Card", "Card Pasted"},
        {"Add Classes to Card", "Classes Added to Card"},
        {"Clear Classes on Card", "Classes Cleared on Card"},
        {"Update Classes on Card", "Classes Updated on Card"},
        {"Edit Text in Card", "Text Edited in Card"},
        {"Change Image in Hero", "Image Changed in Hero"},
        {"Change Icon in Button", "Icon Changed in Button"},
        {"Update Token --primary", "Update Token --primary"},
        {"move Card", "move Card"},
        {"Move", "Move"},
    };
    for (const auto& [label, title] : cases)
        EXPECT_EQ(historyPastTenseTitle(label), title) << label;
}

} // namespace
} // namespace plivar
