#pragma once
// The one frame every colour editor opens (background, text, gradient
// stops, border, ring, design tokens), so they all look alike: a popover
// holding a column with a header (title in the heading style, badges at the
// trailing end, an optional accessory after them) and up to four blocks the
// caller supplies, in this order:
//
//   selection controls   OKLCH controls, a palette, or a "Choose…" row
//   supplemental content
//   message content      notices, promotion messages
//   footer content       action buttons
//
// A block left empty (null) takes no room and adds no gap. The column is
// padded 12 px, its children 12 px apart and aligned to the leading edge,
// and it is exactly `setWidth` wide and, with `setHeight`, that high with
// the content at the top (GTK never shrinks below the content: a wider
// content widens the popover instead of being clipped).
//
// The popover fits its window (Views/PopoverFit): as it opens it takes the
// side of its anchor with room for it, and when even that room is short the
// selection, supplemental and message blocks scroll between the header and
// the footer, so the footer's buttons stay in the window. `setHeight` then
// yields to the room there is.
//
// The frame edits nothing: callers set its texts and blocks and connect the
// buttons they put in it. Blocks are managed widgets the popover owns;
// setting a block again replaces (and destroys) the previous one, setting
// the same widget keeps it.
//
// The colour window: an editor that presents the shared colour window from
// this popover does so through `presentColorPanel`. From then on, while the
// window is shown and no other editor has presented it, the popover does not
// hide itself on outside clicks (working in the window must not dismiss it);
// afterwards it does again. `signalDismissed` reports a dismissal by the
// user or by `popdown`, never the brief hide GTK performs when that
// behaviour changes.
//
// Also here, the small pieces callers put into the frame:
// - `ColorEditorBadge`: a capsule with a badge's title, styled by tone.
// - `ColorEditorPreviewSwatch`: the 52 × 30 colour chip (radius 9, a faint
//   black outline, no checkerboard: a translucent colour shows the popover
//   through it).
// - `ColorEditorSystemPickerControls`: a row "label … preview [Choose…]"
//   whose button reports `signalChoose` unless disabled.
// - `styleEditorButton`: the small bordered buttons of the editors
//   ("Choose…", "Cancel", "Save"; prominent ones filled with the accent).

#include "Plivar/Interfaces/ColorPanel.hpp"
#include "Plivar/Services/Inspector/ColorEditorBadge.hpp"
#include "Plivar/Theme/RGBA.hpp"
#include "Plivar/Views/ColorSwatchArea.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

void styleEditorButton(Gtk::Button& button, bool prominent);

class ColorEditorBadge : public Gtk::Label {
public:
    explicit ColorEditorBadge(const ColorEditorBadgeItem& item);
    ColorEditorBadgeTone tone() const { return tone_; }

private:
    ColorEditorBadgeTone tone_;
};

class ColorEditorPreviewSwatch : public ColorSwatchArea {
public:
    static constexpr int kWidth = 52;
    static constexpr int kHeight = 30;

    explicit ColorEditorPreviewSwatch(std::optional<RGBA> color = std::nullopt);

private:
    void drawSwatch(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y) override;
};

class ColorEditorSystemPickerControls : public Gtk::Box {
public:
    // `preview` becomes a child of the row.
    ColorEditorSystemPickerControls(const std::string& previewLabel, const std::string& buttonTitle,
        Gtk::Widget& preview);

    void setDisabled(bool disabled);
    Gtk::Button& button() { return button_; }
    sigc::signal<void()>& signalChoose() { return choose_; }

private:
    Gtk::Label label_;
    Gtk::Button button_;
    sigc::signal<void()> choose_;
};

class ColorEditorPopover : public Gtk::Popover {
public:
    ColorEditorPopover();
    ~ColorEditorPopover() override;

    void setTitle(const std::string& title);
    // Rebuilt only when titles or tones changed.
    void setBadges(const std::vector<ColorEditorBadgeItem>& badges);
    // After the badges, at the header's trailing end (null removes it).
    void setHeaderAccessory(Gtk::Widget* accessory);
    void setWidth(int width);
    void setHeight(std::optional<int> height);

    void setSelectionControls(Gtk::Widget* block) { setBlock(selectionSlot_, block); }
    void setSupplementalContent(Gtk::Widget* block) { setBlock(supplementalSlot_, block); }
    void setMessageContent(Gtk::Widget* block) { setBlock(messageSlot_, block); }
    void setFooterContent(Gtk::Widget* block) { setBlock(footerSlot_, block); }

    // Runs `present` (the editor's operation that presents `panel`) and keeps
    // the popover open while the window serves this editor.
    void presentColorPanel(ColorPanel& panel, const std::function<void()>& present);

    sigc::signal<void()>& signalDismissed() { return dismissed_; }

    // For tests and automation.
    Gtk::Box& column() { return column_; }
    Gtk::Label& titleLabel() { return title_; }
    // Holds the selection, supplemental and message blocks while they scroll.
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    std::vector<std::string> badgeTitles() const;
    int width() const { return width_; }

protected:
    void on_map() override;

private:
    void setBlock(Gtk::Box& slot, Gtk::Widget* block);
    void applySize();
    void setScrolling(bool scrolling);
    // Whether the body sits in the scrolled window rather than in the column.
    bool bodyScrolls() const;
    void followColorPanel();
    void setAutohideKeepingVisible(bool autohide);

    Gtk::Box column_;
    Gtk::Box header_;
    Gtk::Label title_;
    Gtk::Box badges_;
    Gtk::Box accessorySlot_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box body_;
    Gtk::Box selectionSlot_, supplementalSlot_, messageSlot_, footerSlot_;
    std::vector<std::pair<std::string, ColorEditorBadgeTone>> shownBadges_;
    int width_ = 320;
    int height_ = -1;
    // The side callers asked for, and the side the last fit chose.
    Gtk::PositionType preferredPosition_ = Gtk::PositionType::LEFT;
    std::optional<Gtk::PositionType> fittedPosition_;
    // The height the window leaves the column, once fitted.
    std::optional<int> room_;

    ColorPanel* panel_ = nullptr;
    std::uint64_t presentation_ = 0;
    bool presenting_ = false;
    bool reshowing_ = false;
    sigc::connection panelConnection_;
    sigc::signal<void()> dismissed_;
};

} // namespace plivar
