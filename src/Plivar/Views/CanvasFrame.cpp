#include "Plivar/Views/CanvasFrame.hpp"

#include <gtkmm/snapshot.h>

namespace plivar {

CanvasFrame::CanvasFrame()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
{
    add_css_class("plivar-canvas-frame");
    set_overflow(Gtk::Overflow::HIDDEN);
}

void CanvasFrame::setConcealed(bool concealed)
{
    set_can_target(!concealed);
    set_can_focus(!concealed);
    if (concealed_ == concealed)
        return;
    concealed_ = concealed;
    queue_draw();
}

void CanvasFrame::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    if (!concealed_) {
        Gtk::Box::snapshot_vfunc(snapshot);
        return;
    }
    // The children still build their nodes (and so keep rendering); the
    // opacity group of 0 drops them.
    gtk_snapshot_push_opacity(snapshot->gobj(), 0.0);
    Gtk::Box::snapshot_vfunc(snapshot);
    gtk_snapshot_pop(snapshot->gobj());
}

} // namespace plivar
