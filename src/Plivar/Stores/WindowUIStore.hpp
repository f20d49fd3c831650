#pragma once
// The main window's own state: which parts are shown (status bar, sidebar,
// inspector), the selected sidebar tab, edit or interactive canvas mode,
// full screen, the transient feedback banner, and whether the development
// server's overlay shows over the canvas page. No project data, no I/O.
// Lives as long as the root object; closing a project resets nothing here.
// Main thread only.
//
// Setters compare before storing; `changed` is emitted once per operation
// and only when a value differs.
//
// The banner: `showOperationFeedback` replaces whatever banner is shown and,
// given a delay, arms one dismissal timer on the async layer's clock;
// `dismissOperationFeedback` removes it. Both cancel the pending timer
// first, so a timer only ever clears the banner that armed it. Showing the
// banner already shown notifies nobody but restarts its timer. A delay that
// is negative, not finite or too large to count in nanoseconds is refused:
// the call changes nothing.
//
// Standing notices: what tells the user what to do about the project (a
// command to start beside the dev server, a font to download, a change the
// engine settled) must not be lost to whatever banner comes next, nor to a
// timer. Each stands beside the banner, keyed by what it is about, until
// the user closes it or the project closes; showing one under a key already
// standing replaces it in its place.

#include "Plivar/Models/OperationFeedback.hpp"
#include "Plivar/Models/SidebarSection.hpp"
#include "Support/Async.hpp"

#include <sigc++/signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plivar {

class WindowUIStore {
public:
    // Which columns of the three-column split the window shows.
    enum class ColumnVisibility {
        all,
        doubleColumn, // sidebar hidden
        detailOnly,   // only the detail column
        automatic,
    };

    WindowUIStore() = default;
    WindowUIStore(const WindowUIStore&) = delete;
    WindowUIStore& operator=(const WindowUIStore&) = delete;

    bool isStatusBarVisible() const { return isStatusBarVisible_; }
    // True: hover and selection overlays, clicks select. False: the page gets the clicks.
    bool isEditMode() const { return isEditMode_; }
    ColumnVisibility columnVisibility() const { return columnVisibility_; }
    bool showInspector() const { return showInspector_; }
    SidebarSection sidebarSection() const { return sidebarSection_; }
    bool isFullScreenWindow() const { return isFullScreenWindow_; }
    const std::optional<OperationFeedback>& operationFeedback() const { return operationFeedback_; }
    struct StandingNotice {
        std::string key;
        OperationFeedback feedback;
        bool operator==(const StandingNotice&) const = default;
    };
    // Oldest first.
    const std::vector<StandingNotice>& standingNotices() const { return standingNotices_; }
    const OperationFeedback* standingNotice(std::string_view key) const;
    // Shown unless the split hides the sidebar column.
    bool isSidebarVisible() const;

    void setStatusBarVisible(bool visible);
    void setEditMode(bool editMode);
    void setColumnVisibility(ColumnVisibility visibility);
    void setShowInspector(bool show);
    void setSidebarSection(SidebarSection section);
    void setFullScreenWindow(bool fullScreen);

    // Hides a visible sidebar (doubleColumn) or shows a hidden one (all).
    void toggleSidebar();

    void showOperationFeedback(OperationFeedback feedback, std::optional<double> autoDismissAfterSeconds = std::nullopt);
    void dismissOperationFeedback();

    void showStandingNotice(std::string key, OperationFeedback feedback);
    void dismissStandingNotice(std::string_view key);
    void dismissStandingNotices();

    sigc::signal<void()> changed;

private:
    static Task<void> dismissAfter(std::weak_ptr<void> storeAlive, WindowUIStore* store,
                                   std::chrono::milliseconds delay);
    void setOperationFeedback(std::optional<OperationFeedback> feedback);
    template <class T>
    void assign(T& field, T value);

    bool isStatusBarVisible_ = false;
    bool isEditMode_ = true;
    ColumnVisibility columnVisibility_ = ColumnVisibility::all;
    bool showInspector_ = true;
    SidebarSection sidebarSection_ = SidebarSection::components;
    bool isFullScreenWindow_ = false;
    std::optional<OperationFeedback> operationFeedback_;
    std::vector<StandingNotice> standingNotices_;

    // Cancelled when replaced and when the store dies.
    TaskHandle feedbackDismissTask_;
    // Lets a dismissal that outlives the store see that it is gone.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
