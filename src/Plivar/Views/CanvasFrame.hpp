#pragma once
// The rounded frame the canvas sits in. While concealed it draws nothing of
// its content yet still lets the content draw itself, and takes no input:
// a web view that GTK stops drawing (opacity 0, hidden) gets no more frames,
// so the page's animation frames (and the element-tree reports that wait on
// them) would stall until it is shown. Concealing instead keeps the page
// rendering unseen.

#include <gtkmm/box.h>

namespace plivar {

class CanvasFrame : public Gtk::Box {
public:
    CanvasFrame();

    void setConcealed(bool concealed);
    bool isConcealed() const { return concealed_; }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    bool concealed_ = false;
};

} // namespace plivar
