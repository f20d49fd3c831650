// The routing every colour window shares (Interfaces/ColorPanel), through the
// fake window the editor tests use.
#include "Fakes/FakeColorPanel.hpp"
#include "Plivar/Services/Inspector/InspectorColorPanelController.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace plivar {
namespace {

// Two controllers share one window; presenting from the second takes the picks away from the
// first, although the first subscription object is still alive.
TEST(ColorPanelTests, TheLastPresenterReceivesEveryPickAndTheStartColourNone)
{
    FakeColorPanel panel;
    InspectorColorPanelController inspector(panel);
    InspectorColorPanelController other(panel);
    std::vector<std::string> received;
    int changes = 0;
    panel.changed.connect([&] { ++changes; });

    // The returned subscription has to be kept in a variable, since dropping it detaches the
    // receiver.
    auto first = inspector.present({ 1, 0, 0, 1 }, [&](const RGBA&) { received.push_back("first"); });
    EXPECT_TRUE(received.empty()) << "setting the start colour reports nothing";
    EXPECT_EQ(panel.shownColors, (std::vector<RGBA> { { 1, 0, 0, 1 } }));
    EXPECT_TRUE(panel.isShown());
    EXPECT_TRUE(panel.isCurrent(first));
    panel.pick({ 0, 0, 1, 1 });
    EXPECT_EQ(received, (std::vector<std::string> { "first" }));

    auto second = other.present({ 0, 1, 0, 0.5 }, [&](const RGBA& color) {
        // std::to_string prints six decimals, so a blue of 1 is received as "1.000000".
        received.push_back("second " + std::to_string(color.blue));
    });
    EXPECT_FALSE(panel.isCurrent(first));
    EXPECT_TRUE(panel.isCurrent(second));
    panel.pick({ 0, 0, 1, 1 });
    EXPECT_EQ(received, (std::vector<std::string> { "first", "second 1.000000" }));
    EXPECT_EQ(changes, 2);

    // Closing the window does not detach the receiver.
    panel.hide();
    EXPECT_EQ(changes, 3);
    panel.pick({ 0, 0, 0, 1 });
    // The third entry comes from the second receiver, which is still subscribed while the window
    // is hidden.
    EXPECT_EQ(received.size(), 3u);
}

TEST(ColorPanelTests, ADroppedOrRevokedSubscriptionReceivesNothing)
{
    FakeColorPanel panel;
    int picks = 0;
    {
        // The subscription ends with this block, so the pick inside counts and the one after it
        // does not.
        auto subscription = panel.present({}, [&](const RGBA&) { ++picks; });
        panel.pick({});
    }
    panel.pick({});
    EXPECT_EQ(picks, 1);

    auto subscription = panel.present({}, [&](const RGBA&) { ++picks; });
    subscription.revoke();
    EXPECT_FALSE(subscription.holdsReceiver());
    EXPECT_FALSE(panel.isCurrent(subscription));
    panel.pick({});
    EXPECT_EQ(picks, 1);

    // A subscription may outlive its panel.
    std::optional<FakeColorPanel> gone(std::in_place);
    auto outlived = gone->present({}, [&](const RGBA&) { ++picks; });
    gone.reset();
    // Revoking must cope with a panel that has already been destroyed.
    outlived.revoke();
}

TEST(ColorPanelTests, AReceiverMayPresentAgainWhileItRuns)
{
    FakeColorPanel panel;
    ColorPanelSubscription subscription;
    int picks = 0;
    subscription = panel.present({}, [&](const RGBA&) {
        ++picks;
        // Replaces (and so destroys) the receiver that is running.
        subscription = panel.present({}, [&](const RGBA&) { picks += 10; });
    });
    // The first pick adds 1 and installs the second receiver; the second pick adds 10. A total of
    // 11 shows that the old receiver ran once and that the new one did not also get the pick that
    // installed it.
    panel.pick({});
    panel.pick({});
    EXPECT_EQ(picks, 11);
}

} // namespace
} // namespace plivar
