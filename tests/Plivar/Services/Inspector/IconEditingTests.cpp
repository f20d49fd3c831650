/*
 * Checks choosing an icon from the filter, through the section's layout, to the asynchronous
 * catalogue load. The filter and layout tests are plain input and output checks, while the model
 * tests drive a coroutine on the event loop with an answer resolved by hand. In those, the load is
 * started through a TaskHandle, the loop is run so it reaches the loader, and only then is the
 * answer resolved and the loop run again. The handle must stay alive until the load ends, since
 * destroying it stops the result from reaching the model.
 */
#include "Plivar/Services/Inspector/IconEditingSectionModel.hpp"
#include "Plivar/Services/Inspector/IconPickerModel.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace plivar {
namespace {

using Names = std::vector<std::string>;

TEST(IconPickerFilterTest, TrimmedCaseInsensitiveContainment)
{
    const Names catalog { "arrow-left", "Arrow", "house" };
    struct Case {
        const char* search;
        Names expected;
    };
    // "  ARR \n" is trimmed to "ARR" and then matches "arrow-left" and "Arrow" regardless of case.
    // A search of blanks alone trims to nothing and so keeps the whole catalogue. "w-l" matches
    // across the hyphen, which shows that names are not split into words.
    const Case cases[] = {
        { "  ARR \n", { "arrow-left", "Arrow" } },
        { "", catalog },
        { " \t", catalog },
        { "left", { "arrow-left" } },
        { "w-l", { "arrow-left" } },
        { "zzz", {} },
        { "HOUSE", { "house" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(filteredIcons(catalog, c.search), c.expected) << '"' << c.search << '"';
    EXPECT_EQ(filteredIcons({}, "a"), Names {});
    // Non-ASCII letters fold too; a non-breaking space is trimmed.
    EXPECT_EQ(filteredIcons({ "Ärger", "x" }, "\u00a0är"), Names { "Ärger" });
}

TEST(IconPickerFilterTest, TheNamedIconComesFirstThenNamesStartingWithTheSearch)
{
    // Lucide lists its icons alphabetically, so a word many names end in
    // buried the icon of that very name below the picker's first rows.
    const Names catalog { "BadgeStar", "FileStar", "MessageSquareStar", "Star", "StarHalf", "StarOff", "Stars",
                          "StickyNote" };
    // "Star" equals the search apart from case, so it leads; "StarHalf", "StarOff" and "Stars"
    // start with it; the three names that merely contain it follow. Each group keeps catalogue
    // order, and "StickyNote" drops out.
    EXPECT_EQ(filteredIcons(catalog, "star"),
        (Names { "Star", "StarHalf", "StarOff", "Stars", "BadgeStar", "FileStar", "MessageSquareStar" }));
    EXPECT_EQ(filteredIcons(catalog, " STARH"), Names { "StarHalf" });
    EXPECT_EQ(filteredIcons(catalog, "st"),
        (Names { "Star", "StarHalf", "StarOff", "Stars", "StickyNote", "BadgeStar", "FileStar", "MessageSquareStar" }))
        << "prefix matches in catalogue order before the others";
}

TEST(IconEditingSectionModelTest, LayoutRows)
{
    namespace L = IconEditingSectionModel;
    IconEditTarget editable { .kind = IconEditTargetKind::supportedImport, .editable = true,
                              .provider = IconProvider::lucideReact, .currentIconName = "House",
                              .localName = "HomeIcon", .reason = std::nullopt };
    const auto shown = L::layout(editable);
    EXPECT_EQ(shown.current, "House");
    EXPECT_EQ(shown.localName, "HomeIcon");
    EXPECT_TRUE(shown.showsChangeButton());
    EXPECT_FALSE(shown.notice);

    // Editable, but no library to pick from: the reason is shown instead.
    auto noProvider = editable;
    noProvider.provider.reset();
    noProvider.reason = "Unknown icon library";
    const auto refused = L::layout(noProvider);
    EXPECT_FALSE(refused.showsChangeButton());
    ASSERT_TRUE(refused.notice);
    EXPECT_EQ(refused.notice->title, "Icon Is Not Editable");
    EXPECT_EQ(refused.notice->detail, "Unknown icon library");

    auto noName = editable;
    noName.currentIconName.reset();
    // Only the local name is set, so comparing whole layouts also checks that a missing icon name
    // leaves the other fields at their defaults.
    L::Layout rowOnly;
    rowOnly.localName = "HomeIcon";
    EXPECT_EQ(L::layout(noName), rowOnly);
}

// The picker's load, driven on the main loop.
class IconPickerModelTest : public ::testing::Test {
protected:
    // Drains events still queued by a test, so they do not run during the next one.
    void TearDown() override { runPendingEvents(); }

    // Builds a loader that counts its calls and then waits on the given answer. The answer is
    // captured by value, yet resolving the test's own copy still completes the load, so copies
    // share one result. The counter is captured by reference and must outlive the loader.
    static IconCatalogLoader loaderAnswering(Completion<IconCatalog> answer, int& calls)
    {
        return [answer, &calls](IconProvider) -> Task<IconCatalog> {
            ++calls;
            // Captures are const in a lambda that is not mutable, so a local copy is awaited; it
            // lives in the coroutine frame across the suspension.
            auto pending = answer;
            co_return co_await pending;
        };
    }
};

TEST_F(IconPickerModelTest, StartsLoadingThenListsTheCatalogue)
{
    auto model = std::make_shared<IconPickerModel>(IconProvider::lucideReact, "house");
    EXPECT_TRUE(model->isLoading());
    EXPECT_TRUE(model->icons().empty());
    EXPECT_FALSE(model->errorMessage());

    int calls = 0;
    int notifications = 0;
    auto connection = model->changed.connect([&] { ++notifications; });
    Completion<IconCatalog> answer;
    TaskHandle load;
    load.start(IconPickerModel::loadIfNeeded(model, loaderAnswering(answer, calls)));
    // Lets the load run up to the loader, where it waits: one call is counted, but the model is
    // still loading because nothing has been resolved.
    runPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(model->isLoading());

    answer.resolve(IconCatalog { .provider = IconProvider::lucideReact, .icons = { "house", "arrow-left" } });
    runUntil([&] { return !model->isLoading(); });
    EXPECT_EQ(model->icons(), (Names { "house", "arrow-left" }));
    EXPECT_FALSE(model->errorMessage());
    // The icons and the end of loading are announced together, by a single notification.
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(model->isCurrent("house"));
    EXPECT_FALSE(model->isCurrent("arrow-left"));

    // Loaded once: a second run neither calls the loader nor notifies.
    TaskHandle again;
    again.start(IconPickerModel::loadIfNeeded(model, loaderAnswering(answer, calls)));
    // Waits on the handle, because isLoading() is already false here and would end the wait at
    // once.
    runUntil([&] { return !again.isRunning(); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(notifications, 1);

    model->setSearchText(" ARROW ");
    EXPECT_EQ(model->filteredIcons(), Names { "arrow-left" });
    EXPECT_EQ(notifications, 2);
    // Setting the same text again must not notify, so the count stays at 2.
    model->setSearchText(" ARROW ");
    EXPECT_EQ(notifications, 2);
}

TEST_F(IconPickerModelTest, AFailedLoadShowsItsMessage)
{
    auto model = std::make_shared<IconPickerModel>(IconProvider::lucideReact, "house");
    IconCatalogLoader failing = [](IconProvider) -> Task<IconCatalog> {
        throw std::runtime_error("Icon catalog lookup failed (HTTP 500)");
        // Never reached, but the co_return makes this lambda a coroutine. Without it the exception
        // would leave the loader call itself instead of surfacing when the task is awaited.
        co_return IconCatalog {};
    };
    TaskHandle load;
    load.start(IconPickerModel::loadIfNeeded(model, failing));
    runUntil([&] { return !model->isLoading(); });
    EXPECT_EQ(model->errorMessage(), "Icon catalog lookup failed (HTTP 500)");
    EXPECT_TRUE(model->icons().empty());
}

TEST_F(IconPickerModelTest, ClosingThePickerRevokesTheLoad)
{
    auto model = std::make_shared<IconPickerModel>(IconProvider::lucideReact, "house");
    int calls = 0;
    int notifications = 0;
    auto connection = model->changed.connect([&] { ++notifications; });
    Completion<IconCatalog> answer;
    {
        // The inner scope ends the handle's life while the loader is still waiting, before the
        // answer is resolved.
        TaskHandle load;
        load.start(IconPickerModel::loadIfNeeded(model, loaderAnswering(answer, calls)));
        runPendingEvents();
        EXPECT_EQ(calls, 1);
    } // the popover goes, and its handle with it
    answer.resolve(IconCatalog { .provider = IconProvider::lucideReact, .icons = { "house" } });
    runPendingEvents();
    // The late answer changes nothing: the model outlives the handle, yet keeps its loading state
    // and sends no notification.
    EXPECT_TRUE(model->isLoading());
    EXPECT_TRUE(model->icons().empty());
    EXPECT_EQ(notifications, 0);
}

} // namespace
} // namespace plivar
