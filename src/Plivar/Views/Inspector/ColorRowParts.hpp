#pragma once
// The pieces the colours and borders sections build their colour rows and
// editors from, so both look alike: the swatch button (a bare swatch that
// takes clicks), the value text (caption, monospaced, dimmed, cut at the
// end), the clear button (a dimmed "xmark.circle.fill") and the small
// headings inside editors ("Tailwind Utilities").

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <string>

namespace plivar {

void styleColorSwatchButton(Gtk::Button& button);
void styleColorValueLabel(Gtk::Label& label);
void styleColorClearButton(Gtk::Button& button);
Gtk::Label* colorEditorCaption(const std::string& text);

} // namespace plivar
