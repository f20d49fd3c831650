#pragma once
// The pieces the colours and borders sections build their colour rows and
// editors from, so both look alike: the swatch button (a bare swatch that
// takes clicks), the value text (caption, monospaced, dimmed, cut at the
// end), the clear button (a dimmed "xmark.circle.fill") and the small
// headings inside editors ("Tailwind Utilities"); and the colour an editor
// shows on the canvas while it is being adjusted.

#include "Plivar/Theme/DesignTokenColorValue.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <optional>
#include <string>

namespace plivar {

void styleColorSwatchButton(Gtk::Button& button);
void styleColorValueLabel(Gtk::Label& label);
void styleColorClearButton(Gtk::Button& button);
Gtk::Label* colorEditorCaption(const std::string& text);
// A colour as the page's CSS reads it: the sliders' own oklch() numbers when
// there are some (no round trip through sRGB), else the colour in hex.
std::string previewCSSColor(const RGBA& color, const std::optional<DesignTokenOKLCHComponents>& components);

} // namespace plivar
