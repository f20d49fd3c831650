/*
 * Holds the window's view state and announces real changes only. Nearly all the setters funnel
 * into one compare-and-store helper, including the banner and the list of standing notices, which
 * is edited as a copy and then handed to that helper. A banner with a delay also arms a coroutine
 * that sleeps and then clears it; showing or dismissing a banner cancels that coroutine first.
 */
#include "Plivar/Stores/WindowUIStore.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace plivar {

namespace {

// The delay in whole milliseconds, rounded up so the banner never goes early;
// none when it cannot be counted in unsigned 64-bit nanoseconds.
std::optional<std::chrono::milliseconds> dismissalDelay(double seconds)
{
    constexpr double maxNanoseconds = 18446744073709549568.0; // largest double below 2^64
    // The finite test comes first because NaN would pass both comparisons. Zero is accepted. The
    // limit also keeps the millisecond count well inside the signed 64-bit range of the cast.
    if (!std::isfinite(seconds) || seconds < 0 || seconds * 1e9 > maxNanoseconds)
        return std::nullopt;
    // For example, 0.0004 s is 0.4 ms and becomes 1 ms.
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000.0)));
}

} // namespace

template <class T>
void WindowUIStore::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    changed.emit();
}

bool WindowUIStore::isSidebarVisible() const
{
    return columnVisibility_ != ColumnVisibility::doubleColumn && columnVisibility_ != ColumnVisibility::detailOnly;
}

void WindowUIStore::setStatusBarVisible(bool visible)
{
    assign(isStatusBarVisible_, visible);
}

void WindowUIStore::setEditMode(bool editMode)
{
    assign(isEditMode_, editMode);
}

void WindowUIStore::setColumnVisibility(ColumnVisibility visibility)
{
    assign(columnVisibility_, visibility);
}

void WindowUIStore::setShowInspector(bool show)
{
    assign(showInspector_, show);
}

void WindowUIStore::setSidebarSection(SidebarSection section)
{
    assign(sidebarSection_, section);
}

void WindowUIStore::setFullScreenWindow(bool fullScreen)
{
    assign(isFullScreenWindow_, fullScreen);
}

void WindowUIStore::toggleSidebar()
{
    // The automatic mode counts as visible, so two toggles from it end at all, not back at
    // automatic.
    setColumnVisibility(isSidebarVisible() ? ColumnVisibility::doubleColumn : ColumnVisibility::all);
}

void WindowUIStore::setOperationFeedback(std::optional<OperationFeedback> feedback)
{
    assign(operationFeedback_, std::move(feedback));
}

void WindowUIStore::showOperationFeedback(OperationFeedback feedback, std::optional<double> autoDismissAfterSeconds)
{
    std::optional<std::chrono::milliseconds> delay;
    if (autoDismissAfterSeconds) {
        // Worked out before anything is touched, so a refused call leaves the current banner and
        // its timer running.
        delay = dismissalDelay(*autoDismissAfterSeconds);
        if (!delay) {
            g_warning("Ignoring a feedback banner with an unusable delay of %g s", *autoDismissAfterSeconds);
            return;
        }
    }
    feedbackDismissTask_.cancel();
    setOperationFeedback(std::move(feedback));
    if (delay)
        feedbackDismissTask_.start(dismissAfter(alive_, this, *delay));
}

void WindowUIStore::dismissOperationFeedback()
{
    feedbackDismissTask_.cancel();
    setOperationFeedback(std::nullopt);
}

const OperationFeedback* WindowUIStore::standingNotice(std::string_view key) const
{
    // The returned pointer refers into the stored list, so it must not be kept across a change to
    // the notices.
    for (const auto& notice : standingNotices_)
        if (notice.key == key)
            return &notice.feedback;
    return nullptr;
}

void WindowUIStore::showStandingNotice(std::string key, OperationFeedback feedback)
{
    // Edited as a copy so that assign can compare old and new: showing an identical notice again
    // emits nothing.
    auto notices = standingNotices_;
    const auto same = std::find_if(notices.begin(), notices.end(), [&](const auto& notice) { return notice.key == key; });
    if (same != notices.end())
        same->feedback = std::move(feedback);
    else
        notices.push_back(StandingNotice {std::move(key), std::move(feedback)});
    assign(standingNotices_, std::move(notices));
}

void WindowUIStore::dismissStandingNotice(std::string_view key)
{
    auto notices = standingNotices_;
    // Erasing from the copy keeps a key that views a stored notice's own string readable
    // throughout.
    std::erase_if(notices, [&](const auto& notice) { return notice.key == key; });
    assign(standingNotices_, std::move(notices));
}

void WindowUIStore::dismissStandingNotices()
{
    assign(standingNotices_, std::vector<StandingNotice> {});
}

Task<void> WindowUIStore::dismissAfter(std::weak_ptr<void> storeAlive, WindowUIStore* store,
                                       std::chrono::milliseconds delay)
{
    // Static, and handed the store as a plain pointer, so nothing touches the store before the
    // expiry check below.
    try {
        co_await sleepFor(delay);
    } catch (const TaskCancelled&) {
        co_return;
    }
    // Only cancellation guards the clearing: a newer banner cancels this
    // timer, so the banner shown now is the one that armed it.
    if (storeAlive.expired())
        co_return;
    // Uses the setter, not dismissOperationFeedback, which would cancel the very task that is
    // running here.
    store->setOperationFeedback(std::nullopt);
}

} // namespace plivar
