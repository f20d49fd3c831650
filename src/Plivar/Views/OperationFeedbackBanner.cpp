#include "Plivar/Views/OperationFeedbackBanner.hpp"

namespace plivar {

OperationFeedbackBanner::OperationFeedbackBanner(const OperationFeedback& feedback,
                                                 std::function<void(const OperationFeedback::Action&)> onAction,
                                                 std::function<void()> onDismiss)
    : WindowNoticeBar(
          PreviewNoticePresentation::feedbackNotice(feedback),
          [this, onAction] {
              if (feedback_.action && onAction)
                  onAction(*feedback_.action);
          },
          std::move(onDismiss),
          [this, onAction] {
              if (feedback_.secondaryAction && onAction)
                  onAction(*feedback_.secondaryAction);
          })
    , feedback_(feedback)
{
    set_name(std::string(PreviewNoticePresentation::feedbackBannerAccessibilityID));
}

} // namespace plivar
