/*
 * Keeps a colour chip at its fixed size in the middle of the space it gets and repaints it when
 * `setColor` brings a different colour.
 */
#include "Plivar/Views/ColorSwatchArea.hpp"

namespace plivar {

ColorSwatchArea::ColorSwatchArea(int width, int height, std::optional<RGBA> color)
    : width_(width), height_(height), color_(color)
{
    set_content_width(width);
    set_content_height(height);
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    // Centred in whatever the row allocates.
    set_draw_func([this](const Cairo::RefPtr<Cairo::Context>& cr, int allocatedWidth, int allocatedHeight) {
        // A chip 24 wide in an allocation of 40 is drawn from x = 8.
        drawSwatch(cr, (allocatedWidth - width_) / 2.0, (allocatedHeight - height_) / 2.0);
    });
}

void ColorSwatchArea::setColor(std::optional<RGBA> color)
{
    if (color == color_)
        return;
    color_ = color;
    queue_draw();
}

} // namespace plivar
