/*
 * Turns operation feedback, an outside file change and a loading state into plain values for the
 * notice bars and the loading overlay to draw. feedbackNotice is the shared base: standingNotice
 * takes its result and replaces just the dismiss id. noticeStack yields kinds and not contents, so
 * its caller pairs each entry with the matching builder. The functions share no state and may be
 * called in any order.
 */
#include "Plivar/Services/PreviewNoticePresentation.hpp"

#include <algorithm>
#include <cmath>

namespace plivar::PreviewNoticePresentation {

std::string_view toneStyleClass(Tone tone)
{
    switch (tone) {
    case Tone::success: return "success";
    case Tone::info: return "info";
    case Tone::warning: return "warning";
    }
    // Reached only by a value outside the three tones; the empty view keeps the result defined.
    return {};
}

std::string_view feedbackIconName(Tone tone)
{
    switch (tone) {
    case Tone::success: return requiredSymbolicIconName("checkmark.circle.fill");
    case Tone::info: return requiredSymbolicIconName("info.circle.fill");
    case Tone::warning: return requiredSymbolicIconName("exclamationmark.triangle.fill");
    }
    return {};
}

NoticeBarContent feedbackNotice(const OperationFeedback& feedback)
{
    NoticeBarContent content;
    content.title = feedback.title;
    content.message = feedback.message;
    content.iconName = std::string(feedbackIconName(feedback.tone));
    content.tone = feedback.tone;
    // Only captions are copied here. The action itself stays with the feedback, which is why
    // showsActionButton asks about both.
    if (feedback.action)
        content.actionTitle = feedback.action->title;
    content.dismissAccessibilityID = std::string(feedbackDismissAccessibilityID);
    content.details = feedback.details;
    if (feedback.secondaryAction)
        content.secondaryActionTitle = feedback.secondaryAction->title;
    return content;
}

NoticeBarContent externalChangeNotice(const std::string& file)
{
    NoticeBarContent content;
    content.title = "File changed outside Plivar";
    content.message = file + " was modified externally. The preview has been refreshed.";
    content.iconName = std::string(requiredSymbolicIconName("arrow.trianglehead.2.clockwise.rotate.90"));
    content.tone = Tone::warning;
    return content;
}

std::string standingNoticeAccessibilityID(std::string_view key)
{
    return "plivar.standing-notice." + std::string(key);
}

NoticeBarContent standingNotice(std::string_view key, const OperationFeedback& feedback)
{
    auto content = feedbackNotice(feedback);
    content.dismissAccessibilityID = standingNoticeAccessibilityID(key) + ".dismiss";
    return content;
}

bool showsActionButton(const std::optional<std::string>& actionTitle, bool hasAction)
{
    return actionTitle.has_value() && hasAction;
}

std::vector<NoticeKind> noticeStack(const std::optional<OperationFeedback>& feedback, std::size_t standingNotices,
                                    const std::optional<std::string>& externalChangeFile)
{
    std::vector<NoticeKind> kinds;
    if (feedback)
        kinds.push_back(NoticeKind::operationFeedback);
    // Appends as many equal entries as the count says, and nothing for 0. No feedback, 2 standing
    // notices and a changed file give standing, standing, externalChange.
    kinds.insert(kinds.end(), standingNotices, NoticeKind::standing);
    if (externalChangeFile)
        kinds.push_back(NoticeKind::externalChange);
    return kinds;
}

LoadingOverlayContent loadingOverlayContent(const std::string& message, const std::optional<double>& progress)
{
    if (!progress)
        return { false, 0, message };
    // NaN is tested first because it fails the comparisons a clamp relies on. Otherwise 1.7
    // becomes 1 and -0.2 becomes 0.
    const double fraction = std::isnan(*progress) ? 0 : std::clamp(*progress, 0.0, 1.0);
    return { true, fraction, std::string(configuringText) };
}

} // namespace plivar::PreviewNoticePresentation
