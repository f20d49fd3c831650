#pragma once
// The palette grid the text, border and ring colour editors show under
// "Tailwind Utilities": a header of family initials, nine rows (shades 100
// to 900) of eleven swatches (gray, red, orange, amber, yellow, green, blue,
// indigo, violet, purple, pink), then "white" and "black". A click reports
// the palette name ("gray-100" … "pink-900", "white", "black") through
// `signalSelect`; a grid swatch's name is also its tooltip. The pointer
// entering a swatch reports its name through `signalHover`, and leaving the
// palette reports the empty name. The palette holds no selection and no
// state.

#include "Plivar/Theme/RGBA.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <sigc++/signal.h>

#include <array>
#include <string>
#include <string_view>

namespace plivar {

class TailwindPalette : public Gtk::Box {
public:
    static constexpr std::array<std::string_view, 11> colorFamilies { "gray", "red", "orange", "amber", "yellow",
        "green", "blue", "indigo", "violet", "purple", "pink" };
    static constexpr std::array<int, 9> shades { 100, 200, 300, 400, 500, 600, 700, 800, 900 };

    TailwindPalette();

    // The swatch that reports `name`, for tests; null when there is none.
    Gtk::Button* swatch(const std::string& name);

    sigc::signal<void(const std::string&)>& signalSelect() { return select_; }
    sigc::signal<void(const std::string&)>& signalHover() { return hover_; }

    // The colour a palette name shows (white, black, or the colour table's).
    static RGBA swatchColor(const std::string& name);

private:
    Gtk::Button* makeSwatch(const std::string& name, int width, int height, bool outlined);

    sigc::signal<void(const std::string&)> select_;
    sigc::signal<void(const std::string&)> hover_;
};

} // namespace plivar
