/*
 * Rebuilds only the parts whose value differs from the copy kept at the last update, so an
 * unchanged part keeps its widgets. Feedback, standing notices and external change are compared in
 * that order, and new bars are placed relative to what the box already holds. Button presses only
 * go out through the callbacks; a bar leaves when a later `update` brings a different value.
 */
#include "Plivar/Views/PreviewNoticeStack.hpp"

#include "Plivar/Views/OperationFeedbackBanner.hpp"
#include "Plivar/Views/WindowNoticeBar.hpp"

namespace plivar {

PreviewNoticeStack::PreviewNoticeStack(Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , callbacks_(std::move(callbacks))
{
    set_halign(Gtk::Align::FILL);
    set_hexpand(true);
}

void PreviewNoticeStack::update(const std::optional<OperationFeedback>& feedback,
                                const StandingNotices& standingNotices,
                                const std::optional<std::string>& externalChangeFile)
{
    if (feedback != feedback_) {
        if (feedbackBanner_) {
            // Removal can destroy the managed banner, so the pointer is cleared at once: the
            // accessor and the standing notices' anchor below both read it.
            remove(*feedbackBanner_);
            feedbackBanner_ = nullptr;
        }
        feedback_ = feedback;
        if (feedback_) {
            feedbackBanner_ = Gtk::make_managed<OperationFeedbackBanner>(
                *feedback_,
                [this](const OperationFeedback::Action& action) {
                    if (callbacks_.onFeedbackAction)
                        callbacks_.onFeedbackAction(action);
                },
                [this] {
                    if (callbacks_.onDismissFeedback)
                        callbacks_.onDismissFeedback();
                });
            prepend(*feedbackBanner_);
        }
    }

    // One changed, added or reordered notice rebuilds all the standing bars.
    if (standingNotices != standingNotices_) {
        for (auto* bar : standingNoticeBars_)
            remove(*bar);
        standingNoticeBars_.clear();
        standingNotices_ = standingNotices;
        // Below the banner, above the external-change notice.
        Gtk::Widget* previous = feedbackBanner_;
        // Each bar goes after the previous one: notices A and B give banner, A, B. With no banner
        // A is prepended, which still puts it above an external-change notice already shown.
        for (const auto& notice : standingNotices_) {
            auto* bar = Gtk::make_managed<OperationFeedbackBanner>(
                notice.key, notice.feedback,
                [this](const OperationFeedback::Action& action) {
                    if (callbacks_.onFeedbackAction)
                        callbacks_.onFeedbackAction(action);
                },
                [this, key = notice.key] {
                    // The key is the lambda's own copy, since `notice` refers into a vector that
                    // the next change replaces.
                    if (callbacks_.onDismissStandingNotice)
                        callbacks_.onDismissStandingNotice(key);
                });
            if (previous)
                insert_child_after(*bar, *previous);
            else
                prepend(*bar);
            standingNoticeBars_.push_back(bar);
            previous = bar;
        }
    }

    if (externalChangeFile != externalChangeFile_) {
        if (externalChangeNotice_) {
            remove(*externalChangeNotice_);
            externalChangeNotice_ = nullptr;
        }
        externalChangeFile_ = externalChangeFile;
        if (externalChangeFile_) {
            externalChangeNotice_ = Gtk::make_managed<WindowNoticeBar>(
                PreviewNoticePresentation::externalChangeNotice(*externalChangeFile_), nullptr, [this] {
                    if (callbacks_.onDismissExternalChange)
                        callbacks_.onDismissExternalChange();
                });
            append(*externalChangeNotice_);
        }
    }
}

} // namespace plivar
