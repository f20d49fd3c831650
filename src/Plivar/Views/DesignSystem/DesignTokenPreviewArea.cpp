/*
 * Paints the preview tile of a design token with Cairo and Pango. The constructor fixes the tile's
 * size and lays a palette icon over the drawing area. After that, show() stores the content,
 * switches the icon and queues a redraw, and GTK later calls draw(), which works from the stored
 * content, the size and the widget's current style. Nothing is painted directly from show(), so
 * several calls within one frame end in one picture of the last content.
 */
#include "Plivar/Views/DesignSystem/DesignTokenPreviewArea.hpp"

#include "Plivar/Services/DesignSystem/DesignTokenPreviews.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/CairoShapes.hpp"

#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

#include <algorithm>

namespace plivar {

namespace {

namespace P = DesignTokenPreviews;

// Pixel measures of one tile size. radiusInset is the margin between the tile's edge and the
// outline drawn for a radius token; the capsule measures serve spacing tokens. The two constants
// below fill the fields by position, so reordering the fields changes both tiles without a compile
// error.
struct Metrics {
    int width;
    int height;
    double tileRadius;
    double radiusInset;
    double capsuleWidth;
    double capsuleHeight;
};

constexpr Metrics kSmall { 24, 24, 4, 7, 5, 16 };
constexpr Metrics kLarge { 72, 56, 12, 12, 6, 22 };

// The reference points at a namespace constant, so callers may keep it as long as they like.
const Metrics& metrics(DesignTokenPreviewArea::Size size)
{
    return size == DesignTokenPreviewArea::Size::small ? kSmall : kLarge;
}

} // namespace

DesignTokenPreviewArea::DesignTokenPreviewArea(Size size) : size_(size)
{
    const auto& m = metrics(size_);
    area_.set_content_width(m.width);
    area_.set_content_height(m.height);
    area_.set_size_request(m.width, m.height);
    area_.set_draw_func(sigc::mem_fun(*this, &DesignTokenPreviewArea::draw));
    set_child(area_);
    // The symbol of a colour without a colour: an icon, tinted by CSS.
    placeholder_.set_from_icon_name(std::string(requiredSymbolicIconName("paintpalette")));
    placeholder_.set_pixel_size(13);
    placeholder_.add_css_class("plivar-token-preview-symbol");
    placeholder_.set_halign(Gtk::Align::CENTER);
    placeholder_.set_valign(Gtk::Align::CENTER);
    // The icon lies above the drawing area and would otherwise be the target of pointer events
    // there.
    placeholder_.set_can_target(false);
    add_overlay(placeholder_);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    add_css_class("plivar-token-preview");
    // Passing the default content, a colour without a value, gives the icon its first visibility:
    // shown on a small tile, hidden on a large one.
    show(content_);
}

void DesignTokenPreviewArea::show(Content content)
{
    const bool placeholder = content.kind == DesignTokenKind::color && !content.color && size_ == Size::small;
    placeholder_.set_visible(placeholder);
    // Equal content is skipped only once the area is realized. The icon is updated before this
    // return, so it follows the content either way.
    if (content == content_ && area_.get_realized())
        return;
    content_ = std::move(content);
    area_.queue_draw();
}

// Centres the text on the given point by measuring the layout first: text of 20 × 18 pixels
// centred on (12, 12) starts at (2, 3). The colour comes from the widget's style and so follows
// the theme, while alpha replaces the style colour's own alpha.
void DesignTokenPreviewArea::drawText(const Cairo::RefPtr<Cairo::Context>& cr, const std::string& text,
    double pointSize, double centerX, double centerY, double alpha)
{
    auto layout = area_.create_pango_layout(text);
    Pango::FontDescription font;
    font.set_weight(Pango::Weight::SEMIBOLD);
    // Pango's sizes are in points at 96 dpi; the design's are pixels.
    font.set_absolute_size(pointSize * Pango::SCALE);
    layout->set_font_description(font);
    int textWidth = 0;
    int textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    const Gdk::RGBA foreground = area_.get_style_context()->get_color();
    cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(), alpha);
    cr->move_to(centerX - textWidth / 2.0, centerY - textHeight / 2.0);
    layout->show_in_cairo_context(cr);
}

void DesignTokenPreviewArea::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    const auto& m = metrics(size_);
    // GTK may allocate more room than the tile asks for; the tile keeps its size and is centred. A
    // small tile in a width of 30 starts at x = 3.
    const double x = (width - m.width) / 2.0;
    const double y = (height - m.height) / 2.0;
    const Gdk::RGBA foreground = area_.get_style_context()->get_color();
    const bool large = size_ == Size::large;
    const std::optional<double> points = content_.lengthPoints;

    // A swatch returns before the neutral tile is painted, so a translucent colour is not mixed
    // with the tile's tint.
    if (content_.kind == DesignTokenKind::color && content_.color && !large) {
        const RGBA& fill = *content_.color;
        addRoundedRectangle(cr, x, y, m.width, m.height, m.tileRadius);
        cr->set_source_rgba(fill.red, fill.green, fill.blue, fill.alpha);
        cr->fill();
        addRoundedRectangle(cr, x + 0.5, y + 0.5, m.width - 1, m.height - 1, 8);
        cr->set_source_rgba(0, 0, 0, 0.08);
        cr->set_line_width(1);
        cr->stroke();
        return;
    }

    // The neutral tile: the secondary colour (foreground at 55 %) at 8 %.
    addRoundedRectangle(cr, x, y, m.width, m.height, m.tileRadius);
    cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(), 0.55 * 0.08);
    cr->fill();

    const double cx = x + m.width / 2.0;
    const double cy = y + m.height / 2.0;
    switch (content_.kind) {
    // The neutral tile is all that is drawn here: the small tile has its icon on top, the large
    // one stays plain.
    case DesignTokenKind::color:
        break;
    case DesignTokenKind::fontFamily:
        if (large) {
            drawText(cr, "Aa", 18, cx, cy - 6, 0.55);
            auto layout = area_.create_pango_layout(content_.familyName);
            Pango::FontDescription font("monospace");
            font.set_weight(Pango::Weight::MEDIUM);
            font.set_absolute_size(9 * Pango::SCALE);
            layout->set_font_description(font);
            // Ellipsizing and centring both need a layout width, given in Pango units. On the
            // large tile it is 72 - 12 = 60 pixels, which leaves the 6 pixels at each side that
            // the move_to below starts from.
            layout->set_width((m.width - 12) * Pango::SCALE);
            layout->set_ellipsize(Pango::EllipsizeMode::END);
            layout->set_alignment(Pango::Alignment::CENTER);
            int textWidth = 0;
            int textHeight = 0;
            layout->get_pixel_size(textWidth, textHeight);
            cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(), 0.35);
            // The caption's middle lands 10 pixels below the tile's centre and that of "Aa" 6
            // above it: at 38 and 22 in a tile 56 high.
            cr->move_to(x + 6, cy + 6 - textHeight / 2.0 + 4);
            layout->show_in_cairo_context(cr);
        } else {
            drawText(cr, "Aa", 15, cx, cy, 0.55);
        }
        break;
    case DesignTokenKind::fontSize:
        drawText(cr, "Ag", large ? P::largeTypeScaleFontSize(points) : P::typeScaleFontSize(points), cx, cy, 1.0);
        break;
    case DesignTokenKind::radius: {
        const double radius = large ? P::largeRadiusCornerRadius(points) : P::radiusCornerRadius(points);
        // The inset applies to all four sides, so the outline measures 10 × 10 on the small tile
        // and 48 × 32 on the large one.
        addRoundedRectangle(cr, x + m.radiusInset, y + m.radiusInset, m.width - 2 * m.radiusInset,
            m.height - 2 * m.radiusInset, radius);
        cr->set_source_rgba(foreground.get_red(), foreground.get_green(), foreground.get_blue(), 0.55 * 0.65);
        cr->set_line_width(1.5);
        cr->stroke();
        break;
    }
    case DesignTokenKind::spacing: {
        Gdk::RGBA accent;
        // A theme need not define this named colour; a fixed blue stands in then.
        if (!area_.get_style_context()->lookup_color("accent_color", accent))
            accent.set_rgba(0.21, 0.52, 0.89);
        const double gap = large ? P::largeSpacingGap(points) : P::spacingGap(points);
        // Three capsules and two gaps, centred as a group. On the small tile a gap of 2 gives 15 +
        // 4 = 19, so the capsules start 2.5, 9.5 and 16.5 pixels from the tile's left edge.
        const double total = 3 * m.capsuleWidth + 2 * gap;
        double left = cx - total / 2.0;
        for (const double opacity : { 0.18, 0.35, 0.55 }) {
            addRoundedRectangle(cr, left, cy - m.capsuleHeight / 2.0, m.capsuleWidth, m.capsuleHeight,
                m.capsuleWidth / 2.0);
            cr->set_source_rgba(accent.get_red(), accent.get_green(), accent.get_blue(), opacity);
            cr->fill();
            left += m.capsuleWidth + gap;
        }
        break;
    }
    }
}

} // namespace plivar
