#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"

#include "Plivar/Views/CairoShapes.hpp"
#include "Plivar/Views/PopoverFit.hpp"

#include <algorithm>
#include <cmath>

namespace plivar {

namespace {

void clearBox(Gtk::Box& box)
{
    while (Gtk::Widget* child = box.get_first_child())
        box.remove(*child);
}

} // namespace

void styleEditorButton(Gtk::Button& button, bool prominent)
{
    button.add_css_class("plivar-editor-button");
    button.add_css_class("caption");
    if (prominent)
        button.add_css_class("suggested-action");
}

// --- Badge ------------------------------------------------------------------------

ColorEditorBadge::ColorEditorBadge(const ColorEditorBadgeItem& item)
    : Gtk::Label(item.title), tone_(item.tone)
{
    add_css_class("plivar-color-editor-badge");
    add_css_class(item.tone == ColorEditorBadgeTone::accent ? "accent" : "secondary");
    set_valign(Gtk::Align::CENTER);
}

// --- Preview swatch ------------------------------------------------------------------

ColorEditorPreviewSwatch::ColorEditorPreviewSwatch(std::optional<RGBA> color)
    : ColorSwatchArea(kWidth, kHeight, color)
{
}

void ColorEditorPreviewSwatch::drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y)
{
    if (const auto& fill = color()) {
        addRoundedRectangle(cr, x, y, kWidth, kHeight, 9);
        cr->set_source_rgba(fill->red, fill->green, fill->blue, fill->alpha);
        cr->fill();
    }
    addRoundedRectangle(cr, x + 0.5, y + 0.5, kWidth - 1, kHeight - 1, 8.5);
    cr->set_source_rgba(0, 0, 0, 0.14);
    cr->set_line_width(1);
    cr->stroke();
}

// --- System picker row --------------------------------------------------------------

ColorEditorSystemPickerControls::ColorEditorSystemPickerControls(const std::string& previewLabel,
    const std::string& buttonTitle, Gtk::Widget& preview)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 12), label_(previewLabel), button_(buttonTitle)
{
    set_hexpand(true);
    label_.add_css_class("plivar-color-editor-preview-label");
    label_.set_xalign(0);
    label_.set_hexpand(true);
    label_.set_valign(Gtk::Align::CENTER);
    append(label_);
    preview.set_valign(Gtk::Align::CENTER);
    append(preview);
    styleEditorButton(button_, false);
    button_.set_valign(Gtk::Align::CENTER);
    button_.signal_clicked().connect([this] {
        // A disabled button reports nothing, even when clicked programmatically.
        if (button_.get_sensitive())
            choose_.emit();
    });
    append(button_);
}

void ColorEditorSystemPickerControls::setDisabled(bool disabled)
{
    button_.set_sensitive(!disabled);
}

// --- Popover frame --------------------------------------------------------------------

ColorEditorPopover::ColorEditorPopover()
    : column_(Gtk::Orientation::VERTICAL, 12)
    , header_(Gtk::Orientation::HORIZONTAL, 6)
    , badges_(Gtk::Orientation::HORIZONTAL, 6)
    , accessorySlot_(Gtk::Orientation::HORIZONTAL, 0)
    , body_(Gtk::Orientation::VERTICAL, 12)
    , selectionSlot_(Gtk::Orientation::VERTICAL, 0)
    , supplementalSlot_(Gtk::Orientation::VERTICAL, 0)
    , messageSlot_(Gtk::Orientation::VERTICAL, 0)
    , footerSlot_(Gtk::Orientation::VERTICAL, 0)
{
    add_css_class("plivar-color-editor");
    set_position(Gtk::PositionType::LEFT);

    column_.add_css_class("plivar-color-editor-column");
    column_.set_valign(Gtk::Align::START);
    column_.set_halign(Gtk::Align::FILL);
    title_.add_css_class("heading");
    title_.set_xalign(0);
    title_.set_hexpand(true);
    title_.set_valign(Gtk::Align::CENTER);
    header_.append(title_);
    badges_.set_valign(Gtk::Align::CENTER);
    header_.append(badges_);
    accessorySlot_.set_valign(Gtk::Align::CENTER);
    accessorySlot_.set_visible(false);
    header_.append(accessorySlot_);
    column_.append(header_);
    for (Gtk::Box* slot : { &selectionSlot_, &supplementalSlot_, &messageSlot_ }) {
        slot->set_visible(false);
        slot->set_halign(Gtk::Align::FILL);
        body_.append(*slot);
    }
    body_.set_valign(Gtk::Align::START);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_width(true);
    scroller_.set_propagate_natural_height(true);
    body_.set_visible(false);
    scroller_.set_visible(false);
    column_.append(scroller_);
    column_.append(body_);
    footerSlot_.set_visible(false);
    footerSlot_.set_halign(Gtk::Align::FILL);
    column_.append(footerSlot_);
    setWidth(width_);
    set_child(column_);

    signal_closed().connect([this] {
        if (!reshowing_)
            dismissed_.emit();
    });
}

ColorEditorPopover::~ColorEditorPopover()
{
    panelConnection_.disconnect();
}

void ColorEditorPopover::setTitle(const std::string& title)
{
    if (std::string(title_.get_text()) != title)
        title_.set_text(title);
}

void ColorEditorPopover::setBadges(const std::vector<ColorEditorBadgeItem>& badges)
{
    std::vector<std::pair<std::string, ColorEditorBadgeTone>> wanted;
    for (const auto& badge : badges)
        wanted.emplace_back(badge.title, badge.tone);
    if (wanted == shownBadges_)
        return;
    shownBadges_ = std::move(wanted);
    clearBox(badges_);
    for (const auto& badge : badges)
        badges_.append(*Gtk::make_managed<ColorEditorBadge>(badge));
    badges_.set_visible(!badges.empty());
}

std::vector<std::string> ColorEditorPopover::badgeTitles() const
{
    std::vector<std::string> titles;
    for (const auto& [title, tone] : shownBadges_)
        titles.push_back(title);
    return titles;
}

void ColorEditorPopover::setHeaderAccessory(Gtk::Widget* accessory)
{
    setBlock(accessorySlot_, accessory);
}

void ColorEditorPopover::setWidth(int width)
{
    width_ = width;
    applySize();
}

void ColorEditorPopover::setHeight(std::optional<int> height)
{
    height_ = height.value_or(-1);
    applySize();
}

void ColorEditorPopover::applySize()
{
    // Room for the arrow and the frame around the column.
    constexpr int kFrame = 32;
    int height = height_;
    if (height > 0 && room_)
        height = std::min(height, *room_ - kFrame);
    column_.set_size_request(width_, height);
}

void ColorEditorPopover::setBlock(Gtk::Box& slot, Gtk::Widget* block)
{
    if (block && slot.get_first_child() == block)
        return;
    clearBox(slot);
    if (block)
        slot.append(*block);
    slot.set_visible(block != nullptr);
    const bool holdsBlocks = selectionSlot_.get_visible() || supplementalSlot_.get_visible()
        || messageSlot_.get_visible();
    body_.set_visible(holdsBlocks);
    scroller_.set_visible(holdsBlocks && bodyScrolls());
}

void ColorEditorPopover::setScrolling(bool scrolling)
{
    // A scrolled window measures its content's height for no particular
    // width, taller than the content is at the popover's width: it holds the
    // blocks only while the window's room is short.
    if (scrolling == bodyScrolls())
        return;
    if (scrolling) {
        column_.remove(body_);
        scroller_.set_child(body_);
    } else {
        scroller_.unset_child();
        column_.insert_child_after(body_, scroller_);
    }
    scroller_.set_visible(scrolling && body_.get_visible());
}

bool ColorEditorPopover::bodyScrolls() const
{
    // The scrolled window holds the body in a viewport of its own, so the
    // body's parent is never the scrolled window itself.
    return body_.get_parent() != &column_;
}

void ColorEditorPopover::on_map()
{
    // A caller's own choice of side counts until the next fit overrides it.
    if (!fittedPosition_ || get_position() != *fittedPosition_)
        preferredPosition_ = get_position();
    // Beside its anchor GTK keeps a popover on the screen itself.
    if (preferredPosition_ != Gtk::PositionType::TOP && preferredPosition_ != Gtk::PositionType::BOTTOM) {
        Gtk::Popover::on_map();
        return;
    }
    // Fitted by its content alone; a height asked for comes on top, within the room.
    column_.set_size_request(width_, -1);
    setScrolling(true);
    const auto fit = fitPopoverInWindow(*this, preferredPosition_, scroller_);
    room_ = fit ? std::optional<int>(fit->room) : std::nullopt;
    setScrolling(fit && fit->capped);
    fittedPosition_ = get_position();
    applySize();
    Gtk::Popover::on_map();
}

void ColorEditorPopover::presentColorPanel(ColorPanel& panel, const std::function<void()>& present)
{
    if (panel_ != &panel) {
        panelConnection_.disconnect();
        panel_ = &panel;
        panelConnection_ = panel.changed.connect(sigc::mem_fun(*this, &ColorEditorPopover::followColorPanel));
    }
    presenting_ = true;
    // Before the window takes the focus, so the popover stays where it is.
    setAutohideKeepingVisible(false);
    present();
    presentation_ = panel.presentationCount();
    presenting_ = false;
    followColorPanel();
}

void ColorEditorPopover::followColorPanel()
{
    if (presenting_ || !panel_)
        return;
    const bool serves = panel_->isShown() && panel_->presentationCount() == presentation_;
    setAutohideKeepingVisible(!serves);
}

void ColorEditorPopover::setAutohideKeepingVisible(bool autohide)
{
    if (get_autohide() == autohide)
        return;
    // GTK takes a shown popover's surface down when its autohide changes and
    // leaves it visible but unmapped, so a plain popup() afterwards does
    // nothing (seen on a popover in a scrolled list): hide it first, then
    // show it again.
    const bool wasVisible = get_visible();
    reshowing_ = true;
    if (wasVisible)
        popdown();
    set_autohide(autohide);
    if (wasVisible)
        popup();
    reshowing_ = false;
}

} // namespace plivar
