/*
 * Draws a grid of clickable colour swatches and turns pointer activity on them into palette names.
 * The constructor builds the whole widget tree once, with `makeSwatch` producing the buttons. One
 * name string ties a swatch together: it selects the colour, forms the widget name and is what the
 * click and hover signals send. `swatch` later finds a button again by walking the tree for that
 * widget name.
 */
#include "Plivar/Views/Inspector/TailwindPalette.hpp"

#include "Plivar/Theme/ColorUtilityRules.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/label.h>

#include <cmath>

namespace plivar {

namespace {

// The standard grey a swatch shows when the palette lacks its colour.
constexpr RGBA kMissing { 142 / 255.0, 142 / 255.0, 147 / 255.0, 1 };

// The 16 pixel minimum matches the width of a grid swatch, and the header box uses the same
// spacing of 2 as the rows, so the initials stand over their columns. Longer text such as "white"
// simply widens the label.
Gtk::Label* initialLabel(std::string_view text)
{
    auto* label = Gtk::make_managed<Gtk::Label>(std::string(text));
    label->add_css_class("plivar-palette-initial");
    label->set_size_request(16, -1);
    label->set_xalign(0.5);
    return label;
}

} // namespace

// White and black are answered before the table is asked. A name the table lacks gives the grey
// `kMissing` instead of an error, so callers need no check.
RGBA TailwindPalette::swatchColor(const std::string& name)
{
    if (name == "white")
        return { 1, 1, 1, 1 };
    if (name == "black")
        return { 0, 0, 0, 1 };
    return ColorUtilityRules::tableColor(name).value_or(kMissing);
}

TailwindPalette::TailwindPalette()
    : Gtk::Box(Gtk::Orientation::VERTICAL, 4)
{
    add_css_class("plivar-palette");
    set_halign(Gtk::Align::START);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    // Two letters per family: "orange" gives "or". "gray" and "green" both give "gr", and the
    // swatch tooltips tell them apart.
    for (std::string_view family : colorFamilies)
        header->append(*initialLabel(family.substr(0, 2)));
    append(*header);

    for (int shade : shades) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
        for (std::string_view family : colorFamilies) {
            // "gray" and 100 give "gray-100", the form the colour lookup takes and the signals
            // report.
            const std::string name = std::string(family) + "-" + std::to_string(shade);
            auto* swatch = makeSwatch(name, 16, 16, false);
            swatch->set_tooltip_text(name);
            row->append(*swatch);
        }
        append(*row);
    }

    auto* named = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 2);
    named->set_margin_top(2);
    for (const char* name : { "white", "black" }) {
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
        // These two are twice as wide as a grid swatch and outlined, as a white fill would vanish
        // on a light background. They carry their name as a label below instead of a tooltip.
        column->append(*makeSwatch(name, 32, 16, true));
        column->append(*initialLabel(name));
        named->append(*column);
    }
    append(*named);

    // One report when the pointer leaves the palette, none between swatches.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_leave().connect([this] { hover_.emit(std::string()); });
    add_controller(motion);
}

// The button is managed, so the caller must append it to a container. The colour is resolved here
// once, and the lambdas copy the name because they outlive the reference passed in.
Gtk::Button* TailwindPalette::makeSwatch(const std::string& name, int width, int height, bool outlined)
{
    auto* area = Gtk::make_managed<Gtk::DrawingArea>();
    area->set_content_width(width);
    area->set_content_height(height);
    const RGBA color = swatchColor(name);
    area->set_draw_func([color, outlined](const Cairo::RefPtr<Cairo::Context>& cr, int w, int h) {
        const double radius = 2;
        const double degrees = M_PI / 180.0;
        // Cairo joins the end of one arc to the start of the next with a straight line, so four
        // quarter circles make a rounded rectangle. On a 16 by 16 area the first arc is centred at
        // (14, 2), the top right corner.
        cr->begin_new_sub_path();
        cr->arc(w - radius, radius, radius, -90 * degrees, 0);
        cr->arc(w - radius, h - radius, radius, 0, 90 * degrees);
        cr->arc(radius, h - radius, radius, 90 * degrees, 180 * degrees);
        cr->arc(radius, radius, radius, 180 * degrees, 270 * degrees);
        cr->close_path();
        cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
        // Keeps the path after filling so that the outline can stroke the same shape.
        cr->fill_preserve();
        if (outlined) {
            cr->set_source_rgba(0.5, 0.5, 0.5, 0.5);
            cr->set_line_width(0.5);
            cr->stroke();
        }
        // Drops the path that `fill_preserve` left behind when no outline was stroked.
        cr->begin_new_path();
    });
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("plivar-palette-swatch");
    button->set_has_frame(false);
    button->set_child(*area);
    // `swatch` searches for this exact prefix and name, so the two places must change together.
    button->set_name("plivar.palette." + name);
    button->signal_clicked().connect([this, name] { select_.emit(name); });
    auto motion = Gtk::EventControllerMotion::create();
    // A swatch reports entering but not leaving, so the last name stands while the pointer crosses
    // the gap to the next one.
    motion->signal_enter().connect([this, name](double, double) { hover_.emit(name); });
    button->add_controller(motion);
    return button;
}

Gtk::Button* TailwindPalette::swatch(const std::string& name)
{
    const std::string wanted = "plivar.palette." + name;
    // A `std::function` lets the lambda call itself for the depth-first walk. It captures by
    // reference, which holds because it never outlives this call.
    std::function<Gtk::Button*(Gtk::Widget&)> find = [&](Gtk::Widget& widget) -> Gtk::Button* {
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && std::string(button->get_name()) == wanted)
            return button;
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
            if (auto* found = find(*child))
                return found;
        }
        return nullptr;
    };
    return find(*this);
}

} // namespace plivar
