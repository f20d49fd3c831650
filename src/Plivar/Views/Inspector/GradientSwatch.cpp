/*
 * Paints a linear gradient at a fixed size, centred in whatever space the widget is given. Callers
 * pass a direction and colours to show, which stores them and queues a redraw; the drawing
 * function later reads only that stored state.
 */
#include "Plivar/Views/Inspector/GradientSwatch.hpp"

#include "Plivar/Views/CairoShapes.hpp"

#include "Plivar/Theme/ColorClassFunctions.hpp"

#include <gtkmm/stylecontext.h>

#include <cmath>

namespace plivar {

GradientSwatch::GradientSwatch(int width, int height)
    : width_(width), height_(height)
{
    set_content_width(width);
    set_content_height(height);
    set_size_request(width, height);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_draw_func(sigc::mem_fun(*this, &GradientSwatch::draw));
}

void GradientSwatch::show(const std::string& direction, std::vector<std::optional<RGBA>> colors)
{
    // Showing the same gradient again costs no redraw.
    if (direction == direction_ && colors == colors_)
        return;
    direction_ = direction;
    colors_ = std::move(colors);
    queue_draw();
}

void GradientSwatch::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    // The allocation can exceed the requested size: 40 px for a 30 px swatch gives x = 5.
    const double x = (width - width_) / 2.0;
    const double y = (height - height_) / 2.0;
    const Gdk::RGBA foreground = get_style_context()->get_color();
    // The control background: the foreground at a low alpha over the popover.
    const RGBA control { foreground.get_red(), foreground.get_green(), foreground.get_blue(), 0.1 };
    std::vector<RGBA> colors;
    for (const auto& color : colors_)
        colors.push_back(color.value_or(control));
    // Cairo paints nothing for a gradient without stops, so there has to be at least one.
    if (colors.empty())
        colors.push_back(control);

    // The endpoints serve as fractions of the swatch: x from 0 to 1 spans its full width.
    const auto endpoints = ColorClassFunctions::gradientEndpoints(direction_);
    auto gradient = Cairo::LinearGradient::create(x + endpoints.start.x * width_, y + endpoints.start.y * height_,
        x + endpoints.end.x * width_, y + endpoints.end.y * height_);
    for (std::size_t index = 0; index < colors.size(); ++index) {
        // Three colours land at 0, 0.5 and 1. A single one is set to 0, as the division would be 0
        // by 0, and Cairo extends it over the whole shape.
        const double offset = colors.size() == 1 ? 0 : static_cast<double>(index) / (colors.size() - 1);
        const RGBA& color = colors[index];
        gradient->add_color_stop_rgba(offset, color.red, color.green, color.blue, color.alpha);
    }
    addRoundedRectangle(cr, x, y, width_, height_, 4);
    cr->set_source(gradient);
    cr->fill();
    // Half a pixel of inset keeps the 1 px outline within the filled shape.
    addRoundedRectangle(cr, x + 0.5, y + 0.5, width_ - 1, height_ - 1, 3.5);
    cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(), 0.15);
    cr->set_line_width(1);
    cr->stroke();
}

} // namespace plivar
