#pragma once
// What the notices above the canvas and the loading overlay over it show,
// apart from their widgets: the content of a notice bar for an operation
// feedback or a file changed elsewhere, which notices the stack holds and in
// which order, the colour of each tone, and what the overlay shows for a
// message and an optional progress.
//
// Tones map to one colour each throughout the window: success green, info
// the accent colour, warning orange.

#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar::PreviewNoticePresentation {

using Tone = OperationFeedback::Tone;

// The name of a tone in style classes: "success", "info" or "warning".
std::string_view toneStyleClass(Tone tone);

// The symbol of a feedback banner: a check, an "i" or a warning triangle.
std::string_view feedbackIconName(Tone tone);

// Everything a notice bar draws.
struct NoticeBarContent {
    std::string title;
    std::string message;
    std::string iconName; // a symbolic icon of the desktop's icon theme
    Tone tone = Tone::info;
    std::optional<std::string> actionTitle;
    std::optional<std::string> dismissAccessibilityID;
    // Folded under the message; the second button's caption.
    std::optional<std::string> details;
    std::optional<std::string> secondaryActionTitle;

    bool operator==(const NoticeBarContent&) const = default;
};

inline constexpr std::string_view feedbackBannerAccessibilityID = "plivar.operation-feedback.banner";
inline constexpr std::string_view feedbackDismissAccessibilityID = "plivar.operation-feedback.dismiss";
inline constexpr std::string_view dismissIconName = requiredSymbolicIconName("xmark");

// The feedback's own title, message and tone, its tone's symbol, its
// action's title (none without an action) and the banner's dismiss id.
NoticeBarContent feedbackNotice(const OperationFeedback& feedback);

// "File changed outside Plivar"; the file exactly as given followed directly
// by " was modified externally. The preview has been refreshed."; warning
// tone; no action and no dismiss id.
NoticeBarContent externalChangeNotice(const std::string& file);

// A notice bar shows its action button only with both a caption and an action.
bool showsActionButton(const std::optional<std::string>& actionTitle, bool hasAction);

enum class NoticeKind {
    operationFeedback,
    standing,
    externalChange,
};

// The notices the stack holds, top to bottom: the feedback banner, the
// standing notices (oldest first), then the external-change notice, each
// only when it has something to show. Empty: the window leaves the stack out.
std::vector<NoticeKind> noticeStack(const std::optional<OperationFeedback>& feedback, std::size_t standingNotices,
                                    const std::optional<std::string>& externalChangeFile);

// A standing notice's bar and its dismiss button are named after its key, so
// several can stand apart: "plivar.standing-notice.KEY" and
// "plivar.standing-notice.KEY.dismiss".
std::string standingNoticeAccessibilityID(std::string_view key);
NoticeBarContent standingNotice(std::string_view key, const OperationFeedback& feedback);

// -- Loading overlay --------------------------------------------------------

inline constexpr std::string_view loadingOverlayAccessibilityID = "plivar.preview.loading";
inline constexpr std::string_view configuringText = "Configuring workspace...";
// The progress bar's width.
inline constexpr int progressBarWidth = 180;

struct LoadingOverlayContent {
    // A bar filled to `fraction` (0…1) under the spinner.
    bool showsProgressBar = false;
    double fraction = 0;
    // `message` without progress, "Configuring workspace..." with it.
    std::string text;

    bool operator==(const LoadingOverlayContent&) const = default;
};

// The spinner is always shown. A progress outside 0…1 is drawn at the
// nearer end; one that is not a number as empty.
LoadingOverlayContent loadingOverlayContent(const std::string& message, const std::optional<double>& progress);

} // namespace plivar::PreviewNoticePresentation
