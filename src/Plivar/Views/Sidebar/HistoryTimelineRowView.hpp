#pragma once
// One recycled row of the History timeline: the main button (marker, title,
// detail) that jumps to the row's cursor, and a "Details" button with the
// row's details popover. The row draws its current, applied or undone look
// and its marker from the row value, disables both buttons while busy, and
// shows its popover exactly while the tab's model names its target: opening
// it tells the model, and the popover's dismissal clears the model's target
// only while it is still this row's. A popover open when the row is unbound
// (scrolled away, replaced) is closed without changing the tab's target.

#include "Plivar/Services/Sidebar/HistorySidebarModel.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Sidebar/RowObject.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>

namespace plivar {

class HistoryDetailsViewport;
class HistorySidebarView;

class HistoryTimelineRowView : public Gtk::Box {
public:
    explicit HistoryTimelineRowView(HistorySidebarView& owner);
    ~HistoryTimelineRowView() override;

    void bind(Glib::RefPtr<RowObject<HistoryTimelineRow>> item);
    void unbind();
    // Redraws from the bound row's value and the model's state.
    void refresh();

    const HistoryTimelineRow* row() const { return item_ ? &item_->row() : nullptr; }
    Gtk::Button& mainButton() { return *mainButton_; }
    Gtk::Button& detailsButton() { return *detailsButton_; }
    Gtk::Image& marker() { return *marker_; }
    Gtk::Label& titleLabel() { return *title_; }
    Gtk::Label& detailLabel() { return *detail_; }
    ColorEditorPopover& popover() { return popover_; }
    // The popover's content while it is open.
    HistoryDetailsViewport* detailsViewport() const { return viewport_; }

private:
    void syncPopover();

    HistorySidebarView& owner_;
    std::weak_ptr<char> ownerAlive_;
    Glib::RefPtr<RowObject<HistoryTimelineRow>> item_;
    Gtk::Button* mainButton_ = nullptr;
    Gtk::Image* marker_ = nullptr;
    Gtk::Label* title_ = nullptr;
    Gtk::Label* detail_ = nullptr;
    Gtk::Button* detailsButton_ = nullptr;
    // Not managed: parented to the row, let go in the destructor.
    ColorEditorPopover popover_;
    HistoryDetailsViewport* viewport_ = nullptr;
    bool viewportBusy_ = false;
};

} // namespace plivar
