#pragma once
// The notices above the canvas, top to bottom and 8 apart: the operation
// feedback banner, the standing notices (oldest first), then the notice that
// a source file was changed outside the application, each only while it has
// something to show. The owner leaves the whole stack out while all are
// absent.
//
// `update` shows new values; bars whose values did not change are kept as
// they are. The callbacks are fixed at construction; the owner clears the
// underlying value from them (the window UI store's feedback and standing
// notices, the project session's external-change file) and the bar then goes away on the next
// update.

#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"

#include <gtkmm/box.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class OperationFeedbackBanner;
class WindowNoticeBar;

class PreviewNoticeStack : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void(const OperationFeedback::Action&)> onFeedbackAction;
        std::function<void()> onDismissFeedback;
        std::function<void(const std::string& key)> onDismissStandingNotice;
        std::function<void()> onDismissExternalChange;
    };

    explicit PreviewNoticeStack(Callbacks callbacks);

    using StandingNotices = std::vector<WindowUIStore::StandingNotice>;

    void update(const std::optional<OperationFeedback>& feedback, const StandingNotices& standingNotices,
                const std::optional<std::string>& externalChangeFile);

    // The bars shown now; none when absent.
    OperationFeedbackBanner* feedbackBanner() const { return feedbackBanner_; }
    WindowNoticeBar* externalChangeNotice() const { return externalChangeNotice_; }
    const std::vector<OperationFeedbackBanner*>& standingNoticeBars() const { return standingNoticeBars_; }

private:
    Callbacks callbacks_;
    std::optional<OperationFeedback> feedback_;
    StandingNotices standingNotices_;
    std::optional<std::string> externalChangeFile_;
    std::vector<OperationFeedbackBanner*> standingNoticeBars_;
    OperationFeedbackBanner* feedbackBanner_ = nullptr;
    WindowNoticeBar* externalChangeNotice_ = nullptr;
};

} // namespace plivar
