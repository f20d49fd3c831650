/*
 * Checks a queue of pending edits that are added at the end and taken from either end. The fixture
 * counts the changed signal, because listeners depend on hearing about real changes only: one
 * signal per call that alters the list and none for a call that does not.
 */
#include "Plivar/Stores/ActionQueue.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace plivar {
namespace {

EditAction classEdit(const std::string& oid)
{
    // Only the element id varies, so two edits built from the same id compare equal and whole
    // lists can be compared.
    return EditAction::ClassEdit {oid, "", "p-4"};
}

class ActionQueueTest : public testing::Test {
protected:
    ActionQueueTest() { queue.changed.connect([this] { ++changes; }); }

    void fill(int count)
    {
        for (int index = 1; index <= count; ++index)
            queue.append(classEdit("e" + std::to_string(index)));
        // The appends have already raised the count, so it restarts here and tests see only the
        // signals of their own calls.
        changes = 0;
    }

    ActionQueue queue;
    int changes = 0;
};

TEST_F(ActionQueueTest, StartsEmptyAndAppendsAtTheEnd)
{
    EXPECT_TRUE(queue.isEmpty());
    queue.append(classEdit("a"));
    queue.append(classEdit("b"));
    EXPECT_EQ(queue.pending(), (std::vector<EditAction> {classEdit("a"), classEdit("b")}));
    EXPECT_EQ(changes, 2);
}

TEST_F(ActionQueueTest, RemoveFirstTakesFromTheFrontOldestFirst)
{
    struct Case {
        std::int64_t count;
        std::vector<std::string> taken;
        std::vector<std::string> left;
    };
    // Counts outside the list are clamped: -1 takes nothing, and 5 takes all three entries.
    const std::vector<Case> cases {
        {-1, {}, {"e1", "e2", "e3"}},
        {0, {}, {"e1", "e2", "e3"}},
        {1, {"e1"}, {"e2", "e3"}},
        {2, {"e1", "e2"}, {"e3"}},
        {5, {"e1", "e2", "e3"}, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.count);
        // The queue is shared by all cases, so leftovers of the previous one must go before e1 to
        // e3 are added again.
        queue.setPending({});
        fill(3);
        const auto taken = queue.removeFirst(testCase.count);
        std::vector<std::string> takenOids, leftOids;
        for (const auto& action : taken)
            takenOids.push_back(*action.elementOid());
        for (const auto& action : queue.pending())
            leftOids.push_back(*action.elementOid());
        EXPECT_EQ(takenOids, testCase.taken);
        EXPECT_EQ(leftOids, testCase.left);
        // Taking several edits is a single change, so a count of 2 signals once, not twice.
        EXPECT_EQ(changes, testCase.taken.empty() ? 0 : 1);
    }
}

TEST_F(ActionQueueTest, RemoveLastTakesTheNewest)
{
    // An empty queue gives no edit and stays silent.
    EXPECT_EQ(queue.removeLast(), std::nullopt);
    EXPECT_EQ(changes, 0);
    fill(2);
    EXPECT_EQ(queue.removeLast(), classEdit("e2"));
    EXPECT_EQ(queue.pending(), std::vector<EditAction> {classEdit("e1")});
    EXPECT_EQ(changes, 1);
}

TEST_F(ActionQueueTest, SettingAnEqualListIsSilent)
{
    fill(2);
    queue.setPending({classEdit("e1"), classEdit("e2")});
    EXPECT_EQ(changes, 0);
    queue.setPending({});
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace plivar
