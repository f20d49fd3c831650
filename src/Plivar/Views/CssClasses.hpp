#pragma once
// Views show state through the stylesheet's classes: a class that is on
// exactly while a condition holds.

#include <gtkmm/widget.h>

namespace plivar {

inline void setCssClass(Gtk::Widget& widget, const char* name, bool on)
{
    if (on)
        widget.add_css_class(name);
    else
        widget.remove_css_class(name);
}

} // namespace plivar
