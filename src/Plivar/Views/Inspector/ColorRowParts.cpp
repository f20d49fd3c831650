/*
 * Styles the buttons and labels that colour rows share, and turns an edited colour into the CSS
 * text used for previews.
 */
#include "Plivar/Views/Inspector/ColorRowParts.hpp"

#include "Plivar/Theme/SymbolIcons.hpp"

namespace plivar {

void styleColorSwatchButton(Gtk::Button& button)
{
    button.set_has_frame(false);
    button.add_css_class("plivar-color-swatch-button");
    button.set_valign(Gtk::Align::CENTER);
}

void styleColorValueLabel(Gtk::Label& label)
{
    label.add_css_class("caption");
    label.add_css_class("monospace");
    label.add_css_class("plivar-color-value");
    label.set_xalign(0);
    label.set_hexpand(true);
    label.set_ellipsize(Pango::EllipsizeMode::END);
    label.set_single_line_mode(true);
    // The natural width stays at about one character and hexpand gives the label whatever the row
    // has left, so a long value is ellipsized instead of pushing the row wider.
    label.set_max_width_chars(1);
}

void styleColorClearButton(Gtk::Button& button)
{
    button.set_icon_name(std::string(requiredSymbolicIconName("xmark.circle.fill")));
    button.set_has_frame(false);
    button.add_css_class("plivar-color-clear");
    button.set_valign(Gtk::Align::CENTER);
}

Gtk::Label* colorEditorCaption(const std::string& text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    label->add_css_class("plivar-color-editor-caption");
    label->set_xalign(0);
    return label;
}

// When `components` is set, `color` is ignored entirely, so callers must pass components that
// belong to the colour they mean to show.
std::string previewCSSColor(const RGBA& color, const std::optional<DesignTokenOKLCHComponents>& components)
{
    if (components)
        return DesignTokenColorValue::formatOKLCH(*components, false, false, DesignTokenColorAngleStyle::bareDegrees,
            false);
    return DesignTokenColorValue {}.formattedString(color);
}

} // namespace plivar
