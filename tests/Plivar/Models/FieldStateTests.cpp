/*
 * Checks a value holder that is idle, resolving or resolved and gives access to its value through
 * a pointer. The pointer is null in the first two cases. When the held type is itself an optional,
 * a resolved state may hold an empty one, and these tests keep that apart from having no result
 * yet.
 */
#include "Plivar/Models/FieldState.hpp"

#include "Plivar/Models/ParsedTailwindClasses.hpp"

#include <gtest/gtest.h>

#include <concepts>
#include <optional>

namespace plivar {
namespace {

using ParsedClassesState = FieldState<std::optional<ParsedTailwindClasses>>;

// Readers switch on the case; comparing two states would hide which one they hold.
static_assert(!std::equality_comparable<ParsedClassesState>);

TEST(FieldState, ResolvedWithoutARecordIsNotIdle)
{
    // A default-constructed state is idle and holds no value.
    const ParsedClassesState idle;
    EXPECT_EQ(idle.state(), ParsedClassesState::Case::idle);
    EXPECT_EQ(idle.resolvedValue(), nullptr);

    const auto resolving = ParsedClassesState::resolving();
    EXPECT_EQ(resolving.state(), ParsedClassesState::Case::resolving);
    EXPECT_EQ(resolving.resolvedValue(), nullptr);

    const auto resolvedEmpty = ParsedClassesState::resolved(std::nullopt);
    EXPECT_EQ(resolvedEmpty.state(), ParsedClassesState::Case::resolved);
    // Two levels must be told apart: the pointer is set because the load has finished, and the
    // optional behind it is empty because no record was found.
    ASSERT_NE(resolvedEmpty.resolvedValue(), nullptr);
    EXPECT_FALSE(resolvedEmpty.resolvedValue()->has_value());

    ParsedTailwindClasses classes;
    classes.raw = { "flex" };
    const auto resolved = ParsedClassesState::resolved(classes);
    ASSERT_NE(resolved.resolvedValue(), nullptr);
    EXPECT_EQ(resolved.resolvedValue()->value().raw, classes.raw);
}

TEST(FieldState, MovingThroughALoadReplacesTheValue)
{
    // Starts with a value so that the next assignment has something to clear: the state goes from
    // 3 to none, then to 4, then to none again.
    auto state = FieldState<int>::resolved(3);
    state = FieldState<int>::resolving();
    EXPECT_TRUE(state.isResolving());
    EXPECT_EQ(state.resolvedValue(), nullptr) << "the previous value must not be kept while resolving";
    state = FieldState<int>::resolved(4);
    // The pointer is dereferenced without a check, which relies on the state being resolved on the
    // line above.
    EXPECT_EQ(*state.resolvedValue(), 4);
    state = FieldState<int>::idle();
    EXPECT_TRUE(state.isIdle());
    EXPECT_EQ(state.resolvedValue(), nullptr);
}

} // namespace
} // namespace plivar
