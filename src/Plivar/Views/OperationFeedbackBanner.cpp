/*
 * Turns an operation feedback into a notice bar's content and hands the feedback's primary or
 * secondary action back to the owner's callback. Both public constructors only pick the content
 * and widget name, then delegate to the private one, which wires the callbacks and keeps its own
 * copy of the feedback.
 */
#include "Plivar/Views/OperationFeedbackBanner.hpp"

namespace plivar {

OperationFeedbackBanner::OperationFeedbackBanner(const OperationFeedback& feedback,
                                                 std::function<void(const OperationFeedback::Action&)> onAction,
                                                 std::function<void()> onDismiss)
    : OperationFeedbackBanner(PreviewNoticePresentation::feedbackNotice(feedback),
                              std::string(PreviewNoticePresentation::feedbackBannerAccessibilityID), feedback,
                              std::move(onAction), std::move(onDismiss))
{
}

OperationFeedbackBanner::OperationFeedbackBanner(const std::string& standingKey, const OperationFeedback& feedback,
                                                 std::function<void(const OperationFeedback::Action&)> onAction,
                                                 std::function<void()> onDismiss)
    : OperationFeedbackBanner(PreviewNoticePresentation::standingNotice(standingKey, feedback),
                              PreviewNoticePresentation::standingNoticeAccessibilityID(standingKey), feedback,
                              std::move(onAction), std::move(onDismiss))
{
}

// The base is built before feedback_, so the handlers capture this and read the member when they
// run; they must not run until construction is done.
OperationFeedbackBanner::OperationFeedbackBanner(Content content, const std::string& name,
                                                 const OperationFeedback& feedback,
                                                 std::function<void(const OperationFeedback::Action&)> onAction,
                                                 std::function<void()> onDismiss)
    : WindowNoticeBar(
          std::move(content),
          [this, onAction] {
              // A feedback without this action, or an empty onAction, makes it a no-op; calling an
              // empty std::function would throw.
              if (feedback_.action && onAction)
                  onAction(*feedback_.action);
          },
          std::move(onDismiss),
          [this, onAction] {
              // Shares onAction with the primary action, so the owner tells them apart by the
              // Action passed.
              if (feedback_.secondaryAction && onAction)
                  onAction(*feedback_.secondaryAction);
          })
    , feedback_(feedback)
{
    set_name(name);
}

} // namespace plivar
