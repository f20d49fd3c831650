#include "Plivar/Views/OperationFeedbackBanner.hpp"

namespace plivar {

OperationFeedbackBanner::OperationFeedbackBanner(const OperationFeedback& feedback,
                                                 std::function<void(const OperationFeedback::Action&)> onAction,
                                                 std::function<void()> onDismiss)
    : WindowNoticeBar(
          PreviewNoticePresentation::feedbackNotice(feedback),
          [this, onAction = std::move(onAction)] {
              if (feedback_.action && onAction)
                  onAction(*feedback_.action);
          },
          std::move(onDismiss))
    , feedback_(feedback)
{
    set_name(std::string(PreviewNoticePresentation::feedbackBannerAccessibilityID));
}

} // namespace plivar
