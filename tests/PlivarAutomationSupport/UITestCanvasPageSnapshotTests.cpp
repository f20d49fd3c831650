/*
 * Checks how a snapshot of a page is written to and read from JSON, and when it counts as a
 * password login form. The three flags are required and always written, while the texts are
 * optional and appear only when set.
 */
#include "PlivarAutomationSupport/UITestCanvasPageSnapshot.hpp"

#include <gtest/gtest.h>

namespace plivar {
namespace {

TEST(UITestCanvasPageSnapshot, BareSnapshotEncodesOnlyTheFlags)
{
    const UITestCanvasPageSnapshot snapshot;
    EXPECT_EQ(encodeJson(snapshot), Json::parse(R"({"hasEmailInput":false,"hasPasswordInput":false,"hasLoginSubmit":false})"));
    // What the encoder writes for an empty snapshot must be enough for the decoder, which insists
    // on the flags.
    EXPECT_EQ(decodeJson<UITestCanvasPageSnapshot>(encodeJson(snapshot)), snapshot);
}

TEST(UITestCanvasPageSnapshot, DecodesAndRoundTrips)
{
    const auto snapshot = decodeJsonText<UITestCanvasPageSnapshot>(R"({"href":"http://localhost:3000/login?next=%2F",
        "pathname":"/login","title":null,"headingText":"Welcome back","alertText":"Wrong password",
        "hasEmailInput":true,"hasPasswordInput":true,"hasLoginSubmit":false,"extra":1})");
    // Positional values, tied to the member order. The null title reads as unset and the unknown
    // "extra" is ignored.
    EXPECT_EQ(snapshot,
        (UITestCanvasPageSnapshot { "http://localhost:3000/login?next=%2F", "/login", std::nullopt, "Welcome back",
            "Wrong password", true, true, false }));
    EXPECT_EQ(decodeJson<UITestCanvasPageSnapshot>(encodeJson(snapshot)), snapshot);
    // A title read as null is left out on writing, not written back as null.
    EXPECT_FALSE(encodeJson(snapshot).contains("title"));
}

TEST(UITestCanvasPageSnapshot, RejectsMissingOrNonBooleanFlagsAndNonStringTexts)
{
    // Flags must be real booleans: null, 1 and "true" are refused. A text of another type also
    // fails the snapshot, though leaving it out would be fine.
    const char* rejected[] = {
        R"({"hasEmailInput":true,"hasPasswordInput":true})",
        R"({"hasEmailInput":true,"hasPasswordInput":true,"hasLoginSubmit":null})",
        R"({"hasEmailInput":1,"hasPasswordInput":true,"hasLoginSubmit":true})",
        R"({"hasEmailInput":true,"hasPasswordInput":"true","hasLoginSubmit":true})",
        R"({"title":5,"hasEmailInput":true,"hasPasswordInput":true,"hasLoginSubmit":true})",
        R"({"href":{},"hasEmailInput":true,"hasPasswordInput":true,"hasLoginSubmit":true})",
        R"([true,true,true])",
    };
    for (const char* text : rejected)
        EXPECT_THROW(decodeJsonText<UITestCanvasPageSnapshot>(text), DecodingError) << text;
}

TEST(UITestCanvasPageSnapshot, LoginFormNeedsAllThreeFlags)
{
    // Each bit of the mask sets one flag, covering the eight combinations. Mask 5, for example,
    // sets email and submit without a password field and must give false; only 7 gives true.
    for (int mask = 0; mask < 8; ++mask) {
        UITestCanvasPageSnapshot snapshot;
        snapshot.hasEmailInput = mask & 1;
        snapshot.hasPasswordInput = mask & 2;
        snapshot.hasLoginSubmit = mask & 4;
        EXPECT_EQ(snapshot.hasPasswordLoginForm(), mask == 7) << mask;
    }
}

} // namespace
} // namespace plivar
