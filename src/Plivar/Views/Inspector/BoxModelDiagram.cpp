/*
 * Draws the nested outlines with their names and lays one menu over each entry of `sideSlots`.
 * `cells_` and `pickers_` share that table's index, so an index alone identifies a side
 * everywhere. `update` stores the element's spacing and tokens and shows them; a pick goes through
 * `sidePicked`, which works out a new token list from the stored state and hands it to `onEdit_`.
 * The stored state does not change on a pick, so the owner has to call `update` with the result
 * before the next one.
 */
#include "Plivar/Views/Inspector/BoxModelDiagram.hpp"

#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/CairoShapes.hpp"

#include <gtkmm/box.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <algorithm>
#include <cmath>

namespace plivar {

namespace B = BoxModelDiagramModel;

namespace {

// The separator and the secondary text colour of the dark style, dimmed the
// way the diagram dims them: strokes at 0.55, labels at 0.82.
constexpr double kSeparatorAlpha = 0.22;
constexpr double kStrokeOpacity = 0.55;
constexpr double kSecondaryAlpha = 0.55;
constexpr double kLabelOpacity = 0.82;

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, const B::Rect& rect, double radius)
{
    addRoundedRectangle(cr, rect.x, rect.y, rect.width, rect.height, radius);
}

// Value and label are the same text for entries on the scale.
std::vector<InspectorOptionChoice> scaleChoices(B::Band band)
{
    std::vector<InspectorOptionChoice> choices;
    for (auto& value : B::menuValues(band))
        choices.push_back(InspectorOptionChoice { value, value });
    return choices;
}

} // namespace

BoxModelDiagram::BoxModelDiagram(EditCallback onEdit)
    : onEdit_(std::move(onEdit))
{
    add_css_class("plivar-box-model");
    set_size_request(static_cast<int>(B::diagramWidth), static_cast<int>(B::diagramHeight));
    set_halign(Gtk::Align::CENTER);

    drawing_.set_content_width(static_cast<int>(B::diagramWidth));
    drawing_.set_content_height(static_cast<int>(B::diagramHeight));
    drawing_.set_draw_func(sigc::mem_fun(*this, &BoxModelDiagram::draw));
    // Placed first because later children are drawn on top, which keeps the menus above the
    // outlines and able to receive clicks.
    put(drawing_, 0, 0);

    // Each menu is centred in its band: a cell of the band's size at the
    // band's origin holds it.
    for (std::size_t index = 0; index < B::sideSlots.size(); ++index) {
        const B::SideSlot& slot = B::sideSlots[index];
        auto* cell = Gtk::make_managed<Gtk::Box>();
        cell->set_size_request(static_cast<int>(std::lround(slot.rect.width)),
                               static_cast<int>(std::lround(slot.rect.height)));
        // Sizes are rounded and origins rounded down, so cells sit on whole pixels: an origin of
        // 45.5 becomes 45, a width of 17.5 becomes 18.
        put(*cell, std::floor(slot.rect.x), std::floor(slot.rect.y));
        cells_[index] = cell;
        // Creates the menu at once, so `pickers_` holds no null entries after construction;
        // `sidePicked` depends on that.
        showSide(index, std::nullopt);
    }
}

// Shows `value` in the side's menu, building the menu anew when its entries
// change (a value off the scale comes and goes as the first entry).
void BoxModelDiagram::showSide(std::size_t index, const std::optional<std::string>& value)
{
    const B::SideSlot& slot = B::sideSlots[index];
    const std::string shown = B::shownValue(value);
    std::vector<InspectorOptionChoice> choices = scaleChoices(slot.band);
    const bool listed = std::any_of(choices.begin(), choices.end(),
                                    [&](const InspectorOptionChoice& choice) { return choice.value == shown; });
    if (!listed)
        choices.insert(choices.begin(), InspectorOptionChoice { shown, shown });

    InspectorOptionPicker* picker = pickers_[index];
    // Values on the scale share one list, so moving between them keeps the same widget. Going from
    // "[13px]" to a scale value changes the list and replaces it.
    if (!picker || picker->choices() != choices) {
        if (picker)
            cells_[index]->remove(*picker);
        picker = Gtk::make_managed<InspectorOptionPicker>(std::move(choices));
        picker->add_css_class("plivar-box-model-picker");
        picker->set_name("plivar.inspector.spacing." + std::string(slot.prefix));
        picker->set_hexpand(true);
        picker->set_vexpand(true);
        picker->set_halign(Gtk::Align::CENTER);
        picker->set_valign(Gtk::Align::CENTER);
        // The index is captured, not the picker, because the picker in this slot may be replaced
        // later.
        picker->signalValueChosen().connect(
            [this, index](const std::string& chosen) { sidePicked(index, chosen); });
        cells_[index]->append(*picker);
        pickers_[index] = picker;
    }
    // Runs for a kept picker as well as a new one, since a new picker has not been given its value
    // yet.
    picker->showValue(shown);
}

void BoxModelDiagram::update(const SpacingClasses& spacing, const std::vector<std::string>& raw)
{
    // Both are kept because a later pick is worked out against them.
    spacing_ = spacing;
    raw_ = raw;
    for (std::size_t index = 0; index < B::sideSlots.size(); ++index) {
        const B::SideSlot& slot = B::sideSlots[index];
        showSide(index, B::sideValue(spacing_, slot.band, slot.side));
    }
}

// Returns null for an unknown prefix. The pointer may be out of date after the next `update`,
// which can replace the menu.
InspectorOptionPicker* BoxModelDiagram::picker(std::string_view prefix)
{
    for (std::size_t index = 0; index < B::sideSlots.size(); ++index) {
        if (B::sideSlots[index].prefix == prefix)
            return pickers_[index];
    }
    return nullptr;
}

void BoxModelDiagram::sidePicked(std::size_t index, const std::string& value)
{
    const B::SideSlot& slot = B::sideSlots[index];
    // Read from the stored spacing, because the menu itself already shows the new pick.
    const auto current = B::sideValue(spacing_, slot.band, slot.side);
    auto tokens = B::pick(raw_, slot, current, value);
    if (!tokens) {
        // Nothing to write: show the element's value again.
        pickers_[index]->showValue(B::shownValue(current));
        return;
    }
    if (onEdit_)
        onEdit_(*tokens);
}

void BoxModelDiagram::draw(const Cairo::RefPtr<Cairo::Context>& cr, int, int)
{
    // Read at each draw, so the lines and names follow the current style.
    const Gdk::RGBA foreground = drawing_.get_style_context()->get_color();

    // Outlines: dashed, stroked inside each box's edge.
    cr->save();
    cr->set_line_width(1);
    const std::vector<double> dashes { 4, 4 };
    cr->set_dash(dashes, 0);
    // The two factors multiply to an opacity of about 0.12.
    cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(),
                        kSeparatorAlpha * kStrokeOpacity);
    for (const B::Box& box : { B::marginBox, B::paddingBox, B::contentBox }) {
        // A 1 px line is centred on its path, so the path moves in by half a pixel. A box from 0
        // to 308 is stroked from 0.5 to 307.5, which covers whole pixels and stays inside the box.
        const B::Rect inset { box.rect.x + 0.5, box.rect.y + 0.5, box.rect.width - 1, box.rect.height - 1 };
        // The radius shrinks by the same half pixel, so the outer edge of the line keeps the box's
        // own corner.
        roundedRectangle(cr, inset, box.cornerRadius - 0.5);
        cr->stroke();
    }
    cr->restore();

    // Box names: 9 px medium monospace, centred in their cells.
    Pango::FontDescription font("Monospace");
    font.set_weight(Pango::Weight::MEDIUM);
    // An absolute size is in device units, not points, so the names keep fitting the fixed diagram
    // whatever the font resolution.
    font.set_absolute_size(9 * PANGO_SCALE);
    cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(),
                        kSecondaryAlpha * kLabelOpacity);
    for (const B::BoxLabel& label : B::boxLabels) {
        auto layout = drawing_.create_pango_layout(std::string(label.text));
        layout->set_font_description(font);
        int textWidth = 0;
        int textHeight = 0;
        layout->get_pixel_size(textWidth, textHeight);
        // Text is drawn from its top left corner: a name 30 wide around a centre of 100 starts at
        // 85.
        cr->move_to(label.rect.centerX() - textWidth / 2.0, label.rect.centerY() - textHeight / 2.0);
        layout->show_in_cairo_context(cr);
    }
}

} // namespace plivar
