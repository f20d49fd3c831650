#pragma once
// One operation feedback shown as the window's notice bar: the feedback's
// title, message and tone, the tone's symbol, and its action's title as the
// action button. The whole bar is named "plivar.operation-feedback.banner"
// and its dismiss button "plivar.operation-feedback.dismiss".
//
// What the action does is the owner's business: the banner hands it the
// feedback's action. A feedback without an action shows no action button,
// and `onAction` is never called for it.
//
// A standing notice is drawn alike, its bar and dismiss button named after
// its key instead.

#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Views/WindowNoticeBar.hpp"

#include <functional>

namespace plivar {

class OperationFeedbackBanner : public WindowNoticeBar {
public:
    OperationFeedbackBanner(const OperationFeedback& feedback,
                            std::function<void(const OperationFeedback::Action&)> onAction,
                            std::function<void()> onDismiss);
    OperationFeedbackBanner(const std::string& standingKey, const OperationFeedback& feedback,
                            std::function<void(const OperationFeedback::Action&)> onAction,
                            std::function<void()> onDismiss);

    const OperationFeedback& feedback() const { return feedback_; }

private:
    OperationFeedbackBanner(Content content, const std::string& name, const OperationFeedback& feedback,
                            std::function<void(const OperationFeedback::Action&)> onAction,
                            std::function<void()> onDismiss);

    OperationFeedback feedback_;
};

} // namespace plivar
