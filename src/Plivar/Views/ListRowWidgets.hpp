#pragma once
// Small builders shared by the navigator's and the scenario lab's rows:
// left-aligned labels with style classes, symbol images and flat icon
// buttons through the Theme/ symbol table. Every widget is managed by the
// container it is added to.

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace plivar::ListRowWidgets {

Gtk::Label& label(const std::string& text, std::initializer_list<const char*> classes);
// The symbol's icon at `pixelSize`; an empty image for a symbol without one.
Gtk::Image& symbolImage(std::string_view symbol, int pixelSize = 14);
// A borderless button showing only the symbol, with a tooltip.
Gtk::Button& iconButton(std::string_view symbol, const std::string& tooltip, bool sensitive,
                        std::function<void()> action);

} // namespace plivar::ListRowWidgets
