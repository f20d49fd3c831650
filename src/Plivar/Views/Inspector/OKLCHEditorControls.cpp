/*
 * Lets a colour be edited by channel, with a slider and a number field for each, beside swatches
 * of the original and adjusted colour. The controls do not adopt an edit themselves: a drag or an
 * entry is turned into new components and emitted, and the shown state moves only when the owner
 * calls update(). Typed text is protected from update() by a per-card editing flag. The widget
 * lays out its two children itself, side by side or stacked, and measuring and allocating must
 * choose the same arrangement for a width.
 */
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"

#include "Plivar/Views/CairoShapes.hpp"


#include <gtkmm/eventcontrollerfocus.h>

#include <langinfo.h>

#include <algorithm>
#include <cmath>

namespace plivar {

namespace M = OKLCHEditorControlsModel;

namespace {

constexpr double kSwatchHeight = 62;

void drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height, const RGBA& color)
{
    addRoundedRectangle(cr, 0, 0, width, height, 14);
    cr->set_source_rgba(color.red, color.green, color.blue, color.alpha);
    cr->fill();
    // Inset by half a pixel so the 1 px line covers whole pixels at the edge; the radius shrinks
    // by the same half to stay parallel to the fill.
    addRoundedRectangle(cr, 0.5, 0.5, width - 1, height - 1, 13.5);
    cr->set_source_rgba(0, 0, 0, 0.12);
    cr->set_line_width(1);
    cr->stroke();
}

// The block of a swatch: a title row and the colour.
Gtk::Box* swatchBlock(const std::string& title, const std::string& subtitle, Gtk::DrawingArea& swatch)
{
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->add_css_class("caption");
    titleLabel->add_css_class("plivar-oklch-swatch-title");
    titleLabel->set_xalign(0);
    titleLabel->set_hexpand(true);
    row->append(*titleLabel);
    if (!subtitle.empty()) {
        auto* subtitleLabel = Gtk::make_managed<Gtk::Label>(subtitle);
        subtitleLabel->add_css_class("plivar-oklch-swatch-subtitle");
        subtitleLabel->set_ellipsize(Pango::EllipsizeMode::END);
        row->append(*subtitleLabel);
    }
    block->append(*row);
    swatch.set_content_height(static_cast<int>(kSwatchHeight));
    swatch.set_hexpand(true);
    block->append(swatch);
    return block;
}

// The separator of the current locale, for example "," where decimals are written that way. It is
// copied because later calls may overwrite the buffer nl_langinfo returns.
std::string userDecimalSeparator()
{
    const char* radix = nl_langinfo(RADIXCHAR);
    return radix && *radix ? std::string(radix) : std::string(".");
}

} // namespace

void drawOKLCHTrack(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
    const std::vector<M::TrackStop>& stops, bool checkerboard, std::optional<double> knobX)
{
    // The saved state ends the rounded clip at restore(), so the outline and the knob below are
    // drawn unclipped.
    cr->save();
    addRoundedRectangle(cr, 0, 0, width, height, 8);
    cr->clip();
    if (checkerboard) {
        // One pass of filled squares, not a widget per square.
        const int columns = std::max(1, static_cast<int>(std::ceil(width / 6)));
        // Rounded up so the squares reach the edges: a width of 100 needs 17 columns, the last
        // spanning 96 to 102, and the clip cuts the excess.
        const int rows = std::max(1, static_cast<int>(std::ceil(height / 6)));
        // Squares whose row and column add up to an even number are collected into one path and
        // filled light, then the odd ones dark, so there are two fills however large the track is.
        for (int parity = 0; parity < 2; ++parity) {
            for (int row = 0; row < rows; ++row) {
                for (int column = 0; column < columns; ++column) {
                    if ((row + column) % 2 == parity)
                        cr->rectangle(column * 6, row * 6, 6, 6);
                }
            }
            if (parity == 0)
                cr->set_source_rgba(1, 1, 1, 0.08);
            else
                cr->set_source_rgba(0, 0, 0, 0.05);
            cr->fill();
        }
    }
    // Runs horizontally over the full width, so a stop at 0.5 sits in the middle. Stops with alpha
    // below 1 let the checkerboard show through.
    auto gradient = Cairo::LinearGradient::create(0, 0, width, 0);
    for (const auto& stop : stops)
        gradient->add_color_stop_rgba(stop.location, stop.color.red, stop.color.green, stop.color.blue, stop.color.alpha);
    cr->set_source(gradient);
    cr->paint();
    cr->restore();

    addRoundedRectangle(cr, 0.5, 0.5, width - 1, height - 1, 7.5);
    cr->set_source_rgba(0, 0, 0, 0.12);
    cr->set_line_width(1);
    cr->stroke();

    // The knob is 4 by 16 px around its centre: with knobX 50 and height 30 it covers x 48 to 52
    // and y 7 to 23.
    if (knobX) {
        // White on any track: a faint dark edge keeps it visible on light colours.
        addRoundedRectangle(cr, *knobX - 2, height / 2 - 8, 4, 16, 2);
        cr->set_source_rgba(1, 1, 1, 1);
        // Keeps the path, so the dark edge can be stroked along the same shape.
        cr->fill_preserve();
        cr->set_source_rgba(0, 0, 0, 0.25);
        cr->set_line_width(0.5);
        cr->stroke();
    }
}

// --- Slider ----------------------------------------------------------------------------

OKLCHSlider::OKLCHSlider()
{
    set_content_height(kHeight);
    set_hexpand(true);
    set_draw_func(sigc::mem_fun(*this, &OKLCHSlider::draw));
    drag_ = Gtk::GestureDrag::create();
    drag_->set_button(GDK_BUTTON_PRIMARY);
    // A press alone already reports a position. Drag updates give offsets from the start, so the
    // start is kept and added; x is not clamped here, and a drag from 40 by -50 reports -10.
    drag_->signal_drag_begin().connect([this](double x, double) {
        dragStartX_ = x;
        pressAt(x);
    });
    drag_->signal_drag_update().connect([this](double offsetX, double) { pressAt(dragStartX_ + offsetX); });
    add_controller(drag_);
}

// Stores what the next draw needs and emits nothing, so the owner can call it while answering a
// press.
void OKLCHSlider::show(const M::Card& card, std::vector<M::TrackStop> stops)
{
    card_ = card;
    stops_ = std::move(stops);
    queue_draw();
}

void OKLCHSlider::pressAt(double x)
{
    // The current width goes along with x, so the receiver can work out the position as a share of
    // the track.
    pressed_.emit(x, get_width());
}

void OKLCHSlider::draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height)
{
    drawOKLCHTrack(cr, width, height, stops_, card_.channel == M::Channel::alpha, M::knobCenterX(card_, width));
}

// --- Controls --------------------------------------------------------------------------

OKLCHEditorControls::OKLCHEditorControls(int columnMinimum)
    : columnMinimum_(columnMinimum), decimalSeparator_(userDecimalSeparator())
{
    set_name("plivar.oklch-controls");
    set_hexpand(true);

    preview_.add_css_class("plivar-oklch-preview");
    // The swatches read their colour member at each draw, so update() only has to change it and
    // queue a redraw.
    originalSwatch_.set_draw_func(
        [this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) { drawSwatch(cr, width, height, originalColor_); });
    adjustedSwatch_.set_draw_func(
        [this](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) { drawSwatch(cr, width, height, adjustedColor_); });
    originalButton_.add_css_class("plivar-oklch-original");
    originalButton_.set_has_frame(false);
    originalButton_.set_child(*swatchBlock("Original", "Click to revert to this color", originalSwatch_));
    originalButton_.signal_clicked().connect([this] { resetToOriginal_.emit(); });
    preview_.append(originalButton_);
    preview_.append(*swatchBlock("Adjusted", "", adjustedSwatch_));
    // Attached directly rather than through a container, so this class must also unparent it; see
    // unparentChildren().
    preview_.set_parent(*this);

    grid_.set_column_spacing(static_cast<unsigned>(M::kColumnSpacing));
    grid_.set_row_spacing(10);
    grid_.set_column_homogeneous(true);
    // The default cards supply the badges and channels needed for widget names and for lookups by
    // channel.
    const auto initial = M::cards({}, {});
    for (std::size_t position = 0; position < cards_.size(); ++position) {
        // The handlers below keep this reference, so the elements of cards_ must not move while
        // the widgets live.
        CardWidgets& card = cards_[position];
        card.card = initial[position];
        card.box.add_css_class("plivar-oklch-card");
        card.box.set_size_request(columnMinimum_, -1);
        card.badge.set_text(std::string(card.card.badge));
        card.badge.add_css_class("plivar-oklch-badge");
        card.badge.set_valign(Gtk::Align::CENTER);
        card.header.append(card.badge);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        card.header.append(*spacer);
        card.field.add_css_class("plivar-oklch-field");
        card.field.add_css_class("monospace");
        card.field.add_css_class("caption");
        card.field.set_alignment(1);
        card.field.set_width_chars(3);
        card.field.set_max_width_chars(4);
        card.field.set_name("plivar.oklch." + std::string(card.card.badge));
        // Also emitted when the code sets the text, which is why update() and commit() clear the
        // flag after set_text().
        card.field.signal_changed().connect([&card] { card.editing = true; });
        card.field.signal_activate().connect([this, &card] { commit(card); });
        auto focus = Gtk::EventControllerFocus::create();
        // Leaving the field commits pending typing; after Return the flag is already clear, so
        // nothing is committed twice.
        focus->signal_leave().connect([this, &card] {
            if (card.editing)
                commit(card);
        });
        card.field.add_controller(focus);
        card.header.append(card.field);
        card.box.append(card.header);
        card.slider.signalPressed().connect(
            [this, &card](double x, double width) { report(M::withDrag(components_, card.card, x, width)); });
        card.box.append(card.slider);
        // Fills two columns row by row: position 3 goes to column 1, row 1.
        grid_.attach(card.box, static_cast<int>(position % 2), static_cast<int>(position / 2));
    }
    grid_.set_parent(*this);
    // A managed widget is disposed before its C++ destructor runs; the
    // children must be gone by then.
    signal_destroy().connect(sigc::mem_fun(*this, &OKLCHEditorControls::unparentChildren));
    // Gives fields, sliders and swatches a defined state before the owner's first update.
    update({}, {}, {});
}

OKLCHEditorControls::~OKLCHEditorControls()
{
    unparentChildren();
}

// Runs from the destroy signal and again from the destructor; the parent tests make the second run
// do nothing.
void OKLCHEditorControls::unparentChildren()
{
    if (preview_.get_parent())
        preview_.unparent();
    if (grid_.get_parent())
        grid_.unparent();
}

// Makes the given components the base for later edits and refreshes every card, without emitting a
// change.
void OKLCHEditorControls::update(const DesignTokenOKLCHComponents& original,
    const DesignTokenOKLCHComponents& components, M::PercentFlags flags)
{
    components_ = components;
    flags_ = flags;
    originalColor_ = M::swatchColor(original);
    adjustedColor_ = M::swatchColor(components);
    originalSwatch_.queue_draw();
    adjustedSwatch_.queue_draw();
    const auto cards = M::cards(components, flags);
    for (std::size_t position = 0; position < cards_.size(); ++position) {
        CardWidgets& card = cards_[position];
        card.card = cards[position];
        // Done before the check for typing, so the slider follows the new value even while its
        // field keeps unfinished text.
        card.slider.show(card.card, M::trackStops(card.card.channel, components));
        card.field.set_size_request(M::valueFieldWidth(card.card.style), -1);
        // Text being typed stays until it is committed.
        if (card.editing && card.field.has_focus())
            continue;
        const std::string text = M::displayText(card.card, decimalSeparator_);
        // Setting equal text again would needlessly disturb the cursor and selection.
        if (std::string(card.field.get_text()) != text)
            card.field.set_text(text);
        card.editing = false;
    }
}

void OKLCHEditorControls::commit(CardWidgets& card)
{
    // Cleared before reporting, because the owner may call update() from the signal, and a set
    // flag would make it skip this still focused field.
    card.editing = false;
    if (auto entered = M::withEntry(components_, card.card, std::string(card.field.get_text()), decimalSeparator_)) {
        report(*entered);
        return;
    }
    // The entry gave no usable value, so the text returns to the one in force.
    card.field.set_text(M::displayText(card.card, decimalSeparator_));
    card.editing = false;
}

void OKLCHEditorControls::report(const DesignTokenOKLCHComponents& components)
{
    // components_ is left as it was; until the owner calls update(), further edits start from the
    // old values.
    changed_.emit(components);
}

// Searches the cards by channel and falls back to the first one when none matches.
std::size_t OKLCHEditorControls::index(M::Channel channel) const
{
    for (std::size_t position = 0; position < cards_.size(); ++position) {
        if (cards_[position].card.channel == channel)
            return position;
    }
    return 0;
}

Gtk::Entry& OKLCHEditorControls::field(M::Channel channel)
{
    return cards_[index(channel)].field;
}

OKLCHSlider& OKLCHEditorControls::slider(M::Channel channel)
{
    return cards_[index(channel)].slider;
}

// The height depends on the width, because that decides between the two arrangements and how the
// contents fit.
Gtk::SizeRequestMode OKLCHEditorControls::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

bool OKLCHEditorControls::fitsWide(int width) const
{
    int gridMinimum = 0, gridNatural = 0, ignored = 0;
    grid_.measure(Gtk::Orientation::HORIZONTAL, -1, gridMinimum, gridNatural, ignored, ignored);
    // The grid has two equal columns, so one needs half its minimum after the gap. For instance,
    // with a grid minimum of 290, a gap of 10 and columnMinimum_ 120, a column needs 140, and 140
    // is used.
    const double columns = std::max<double>(columnMinimum_, (gridMinimum - M::kColumnSpacing) / 2);
    return M::fitsWideArrangement(width, columns);
}

int OKLCHEditorControls::preferredHeight(const Gtk::Widget& child, int width) const
{
    int minimum = 0, natural = 0, ignored = 0;
    child.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
    return std::max(minimum, natural);
}

void OKLCHEditorControls::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    // -1 tells GTK that the widget has no baseline.
    minimumBaseline = naturalBaseline = -1;
    int previewMinimum = 0, previewNatural = 0, gridMinimum = 0, gridNatural = 0, ignored = 0;
    preview_.measure(Gtk::Orientation::HORIZONTAL, -1, previewMinimum, previewNatural, ignored, ignored);
    grid_.measure(Gtk::Orientation::HORIZONTAL, -1, gridMinimum, gridNatural, ignored, ignored);
    const int narrowWidth = std::max(previewMinimum, gridMinimum);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Natural is the narrow arrangement: it goes wide only when a
        // container hands it the room.
        minimum = natural = narrowWidth;
        return;
    }
    // A negative size means no width was given, so the height is worked out for the narrowest
    // width allowed.
    const int width = forSize < 0 ? narrowWidth : forSize;
    // The same test and widths as in size_allocate_vfunc(); if they differed, the height asked for
    // would not match the arrangement drawn.
    if (fitsWide(width)) {
        const int previewWidth = static_cast<int>(M::kPreviewPanelWidth);
        const int gridWidth = width - previewWidth - static_cast<int>(M::kPanelSpacing);
        // Side by side, the taller child decides: 200 and 260 give 260. Stacked, both heights and
        // the gap add up.
        minimum = natural = std::max(preferredHeight(preview_, previewWidth), preferredHeight(grid_, gridWidth));
    } else {
        minimum = natural = preferredHeight(preview_, width) + static_cast<int>(M::kPanelSpacing)
            + preferredHeight(grid_, width);
    }
}

// Places both children at their preferred heights from the top. The height handed in is not used,
// so surplus room stays empty below them.
void OKLCHEditorControls::size_allocate_vfunc(int width, int height, int baseline)
{
    (void)height;
    (void)baseline;
    // Decided again from the width actually granted, which may differ from the one measured.
    wide_ = fitsWide(width);
    if (wide_) {
        const int previewWidth = static_cast<int>(M::kPreviewPanelWidth);
        const int gridX = previewWidth + static_cast<int>(M::kPanelSpacing);
        preview_.size_allocate(Gtk::Allocation(0, 0, previewWidth, preferredHeight(preview_, previewWidth)), -1);
        grid_.size_allocate(Gtk::Allocation(gridX, 0, width - gridX, preferredHeight(grid_, width - gridX)), -1);
        return;
    }
    // Also sets where the grid starts, one panel gap below the preview.
    const int previewHeight = preferredHeight(preview_, width);
    preview_.size_allocate(Gtk::Allocation(0, 0, width, previewHeight), -1);
    grid_.size_allocate(
        Gtk::Allocation(0, previewHeight + static_cast<int>(M::kPanelSpacing), width, preferredHeight(grid_, width)),
        -1);
}

} // namespace plivar
