/*
 * Checks how notices over the preview are turned into display data: texts, tone, icon, button
 * caption and the order in which they are stacked. Feedback and external changes become the same
 * kind of content, while noticeStack works out only which kinds appear and in what order. The
 * loading overlay is covered too, with its switch between a message and a progress bar. The
 * functions return plain values, so the calls need no order.
 */
#include "Plivar/Services/PreviewNoticePresentation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace plivar {
namespace {

namespace P = PreviewNoticePresentation;
using Tone = OperationFeedback::Tone;
using Kind = P::NoticeKind;

// Title and message are fixed so that the tests can compare them literally; tone and action are
// what varies.
OperationFeedback feedback(Tone tone, std::optional<OperationFeedback::Action> action = std::nullopt)
{
    return { "Saved", "Your change was written to app/page.tsx.", tone, std::move(action) };
}

TEST(PreviewNoticePresentationTest, FeedbackBannerTakesItsTextsAndToneAndTheTonesSymbol)
{
    // The icon follows from the tone alone; the feedback itself carries none.
    const std::pair<Tone, const char*> cases[] = {
        { Tone::success, "emblem-ok-symbolic" },
        { Tone::info, "dialog-information-symbolic" },
        { Tone::warning, "dialog-warning-symbolic" },
    };
    for (const auto& [tone, icon] : cases) {
        const auto content = P::feedbackNotice(feedback(tone));
        EXPECT_EQ(content.title, "Saved");
        EXPECT_EQ(content.message, "Your change was written to app/page.tsx.");
        EXPECT_EQ(content.tone, tone);
        EXPECT_EQ(content.iconName, icon);
        // Feedback without an action gives no caption at all, rather than an empty one that could
        // still leave a button on the banner.
        EXPECT_EQ(content.actionTitle, std::nullopt);
        EXPECT_EQ(content.dismissAccessibilityID, "plivar.operation-feedback.dismiss");
    }
}

TEST(PreviewNoticePresentationTest, FeedbackActionTitleBecomesTheButtonCaption)
{
    // Just the action's title reaches the notice content; the file and position to open are not
    // part of what is compared here.
    const OperationFeedback::Action open { "Open in Editor", OperationFeedback::Action::OpenFile { "app/page.tsx", 4, 7 } };
    EXPECT_EQ(P::feedbackNotice(feedback(Tone::warning, open)).actionTitle, "Open in Editor");
}

TEST(PreviewNoticePresentationTest, ExternalChangeNoticeQuotesTheFileExactly)
{
    // The parentheses are a real folder name in the path, so the text must come through without
    // escaping or shortening.
    const auto content = P::externalChangeNotice("app/(shop)/page.tsx");
    EXPECT_EQ(content.title, "File changed outside Plivar");
    EXPECT_EQ(content.message, "app/(shop)/page.tsx was modified externally. The preview has been refreshed.");
    EXPECT_EQ(content.tone, Tone::warning);
    EXPECT_EQ(content.actionTitle, std::nullopt);
    // Unlike the feedback banner, this notice has no identifier for a dismiss button.
    EXPECT_EQ(content.dismissAccessibilityID, std::nullopt);

    // An empty name still shows the notice; the message then starts with the space.
    EXPECT_EQ(P::externalChangeNotice("").message, " was modified externally. The preview has been refreshed.");
}

// A caption without something to run would be a dead button, and an action without a caption a
// blank one, so either gap hides it.
TEST(PreviewNoticePresentationTest, ActionButtonNeedsBothCaptionAndAction)
{
    EXPECT_TRUE(P::showsActionButton("Open", true));
    EXPECT_FALSE(P::showsActionButton("Open", false));
    EXPECT_FALSE(P::showsActionButton(std::nullopt, true));
    EXPECT_FALSE(P::showsActionButton(std::nullopt, false));
}

// The order does not depend on which parts are present; an absent part is left out and the others
// close up.
TEST(PreviewNoticePresentationTest, StackPutsTheBannerAboveTheStandingNoticesAboveTheExternalChange)
{
    const auto banner = feedback(Tone::info);
    EXPECT_EQ(P::noticeStack(banner, 0, "a.tsx"), (std::vector { Kind::operationFeedback, Kind::externalChange }));
    EXPECT_EQ(P::noticeStack(banner, 0, std::nullopt), (std::vector { Kind::operationFeedback }));
    // An empty file name still counts as a change. Only a missing name leaves the notice out, in
    // line with the empty message case above.
    EXPECT_EQ(P::noticeStack(std::nullopt, 0, ""), (std::vector { Kind::externalChange }));
    EXPECT_TRUE(P::noticeStack(std::nullopt, 0, std::nullopt).empty());
    // The standing notices are given as a count, and each takes a place of its own: 2 gives two
    // entries between the banner and the external change.
    EXPECT_EQ(P::noticeStack(banner, 2, "a.tsx"),
              (std::vector { Kind::operationFeedback, Kind::standing, Kind::standing, Kind::externalChange }));
    EXPECT_EQ(P::noticeStack(std::nullopt, 1, std::nullopt), (std::vector { Kind::standing }));
}

// Their colours are the stylesheet's (ApplicationStylesheetGuiTests).
TEST(PreviewNoticePresentationTest, TonesHaveTheirOwnStyleClasses)
{
    // A set drops duplicates, so three entries prove that no two tones share a class, without
    // fixing the class names here.
    const std::set<std::string_view> classes { P::toneStyleClass(Tone::success), P::toneStyleClass(Tone::info),
                                               P::toneStyleClass(Tone::warning) };
    EXPECT_EQ(classes.size(), 3u);
}

TEST(PreviewNoticePresentationTest, OverlayShowsMessageWithoutProgressAndFixedTextWithIt)
{
    using Content = P::LoadingOverlayContent;
    // The three fields are whether progress is shown, the bar's fraction and the text; without
    // progress the fraction is 0.
    EXPECT_EQ(P::loadingOverlayContent("Loading page\u2026", std::nullopt), (Content { false, 0, "Loading page\u2026" }));
    // With progress the message is not shown, whatever it holds.
    EXPECT_EQ(P::loadingOverlayContent("Loading page\u2026", 0.42), (Content { true, 0.42, "Configuring workspace..." }));
    // A progress of 0 is still progress: the bar is shown empty, which differs from having no
    // value.
    EXPECT_EQ(P::loadingOverlayContent("", 0), (Content { true, 0, "Configuring workspace..." }));
    // Out-of-range values are drawn at the nearer end, NaN as empty.
    EXPECT_EQ(P::loadingOverlayContent("", 1.7).fraction, 1.0);
    EXPECT_EQ(P::loadingOverlayContent("", -0.2).fraction, 0.0);
    // NaN needs a case of its own, since comparisons with it are false and an ordinary clamp could
    // let it through to the drawing code.
    EXPECT_EQ(P::loadingOverlayContent("", std::numeric_limits<double>::quiet_NaN()).fraction, 0.0);
}

} // namespace
} // namespace plivar
