#pragma once
// The History tab: the session's checkpoints as a timeline, newest first,
// with small edits of one element folded into one row and "Session Start"
// last (`HistorySidebarModel` holds the rules; this is the widget).
//
// With no checkpoints only "No edit history" shows. Otherwise Undo and Redo
// share the width above the timeline, a list view over the model's rows,
// updated by row identity (a checkpoint's id): a commit that changes one
// checkpoint redraws its row in place, new rows are inserted, and the
// scroll position stays. Every control is disabled while an undo, redo or
// jump runs; every action goes through the model to the wiring.
//
// It lives as long as the tab is shown; an open details popover ends with it.

#include "Plivar/Services/Sidebar/HistorySidebarModel.hpp"
#include "Plivar/Views/Sidebar/RowObject.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <set>
#include <vector>

namespace plivar {

class HistoryTimelineRowView;

class HistorySidebarView : public Gtk::Box {
public:
    static constexpr const char* kUndoIdentifier = "plivar.history.undo";
    static constexpr const char* kRedoIdentifier = "plivar.history.redo";

    explicit HistorySidebarView(HistorySidebarWiring wiring);
    ~HistorySidebarView() override;

    HistorySidebarModel& model() { return model_; }
    Gtk::Label& emptyLabel() { return *emptyLabel_; }
    Gtk::Button& undoButton() { return *undoButton_; }
    Gtk::Button& redoButton() { return *redoButton_; }
    Gtk::ScrolledWindow& scroller() { return *scroller_; }
    // The row widget bound to the row with `automationID` now, if on screen.
    HistoryTimelineRowView* boundRow(const std::string& automationID) const;

    // For the rows. A row outliving the view sees `lifetime` expired.
    std::weak_ptr<char> lifetime() const { return alive_; }
    void rowUnbound(HistoryTimelineRowView& row);

private:
    void sync();

    HistorySidebarModel model_;
    Gtk::Label* emptyLabel_ = nullptr;
    Gtk::Box* content_ = nullptr;
    Gtk::Button* undoButton_ = nullptr;
    Gtk::Button* redoButton_ = nullptr;
    Gtk::ScrolledWindow* scroller_ = nullptr;
    Gtk::ListView* listView_ = nullptr;
    Glib::RefPtr<Gio::ListStore<RowObject<HistoryTimelineRow>>> store_;
    std::vector<HistoryTimelineRow> shownRows_;
    std::set<HistoryTimelineRowView*> boundRows_;
    bool syncing_ = false;
    bool syncAgain_ = false;
    // Disconnected on destruction.
    std::vector<sigc::connection> connections_;
    // Declared last, so it expires first.
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

} // namespace plivar
