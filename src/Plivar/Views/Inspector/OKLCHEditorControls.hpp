#pragma once
// OKLCH sliders (rules: Services/Inspector/OKLCHEditorControlsModel): a
// preview panel with the "Original" swatch (a button) and the "Adjusted"
// swatch, and a two-column grid of four cards — L and C on top, A and H
// below — each a letter badge, a value field and a 24 px slider over the
// colours its channel reaches (the alpha track over a checkerboard).
//
// The controls own no colour: `update` shows the caller's components, and
// every slider press or drag and every committed field (Return or leaving
// it) reports a complete new set through `signalChanged`; the controls move
// only when the caller passes the new components back. A click on
// "Original" reports `signalResetToOriginal` and changes nothing itself.
// Text that is not a number restores the field.
//
// The preview panel sits beside the grid (160 px wide) when the width allows
// both, and above it otherwise. Fields use the user's decimal separator.
//
// `OKLCHSlider` and `drawOKLCHTrack` are the slider and its drawing, apart so
// a benchmark can draw tracks offscreen.

#include "Plivar/Services/Inspector/OKLCHEditorControlsModel.hpp"

#include <cairomm/context.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <array>
#include <string>

namespace plivar {

// Draws a track `width` × `height`: the checkerboard (for alpha), the
// gradient of `stops` leading to trailing, a faint outline and, when
// `knobX` is given, the white knob centred there.
void drawOKLCHTrack(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
    const std::vector<OKLCHEditorControlsModel::TrackStop>& stops, bool checkerboard, std::optional<double> knobX);

class OKLCHSlider : public Gtk::DrawingArea {
public:
    static constexpr int kHeight = 24;

    OKLCHSlider();

    void show(const OKLCHEditorControlsModel::Card& card, std::vector<OKLCHEditorControlsModel::TrackStop> stops);
    // A press or drag at `x`, as the pointer does it.
    void pressAt(double x);

    // A press or drag position and the slider's width.
    sigc::signal<void(double, double)>& signalPressed() { return pressed_; }

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);

    OKLCHEditorControlsModel::Card card_;
    std::vector<OKLCHEditorControlsModel::TrackStop> stops_;
    Glib::RefPtr<Gtk::GestureDrag> drag_;
    double dragStartX_ = 0;
    sigc::signal<void(double, double)> pressed_;
};

class OKLCHEditorControls : public Gtk::Widget {
public:
    // `columnMinimum`: the grid's minimum column width (128, or 132 in the
    // gradient editor).
    explicit OKLCHEditorControls(int columnMinimum = 128);
    ~OKLCHEditorControls() override;

    void update(const DesignTokenOKLCHComponents& original, const DesignTokenOKLCHComponents& components,
        OKLCHEditorControlsModel::PercentFlags flags);

    sigc::signal<void(const DesignTokenOKLCHComponents&)>& signalChanged() { return changed_; }
    sigc::signal<void()>& signalResetToOriginal() { return resetToOriginal_; }

    // For tests.
    Gtk::Entry& field(OKLCHEditorControlsModel::Channel channel);
    OKLCHSlider& slider(OKLCHEditorControlsModel::Channel channel);
    Gtk::Button& originalButton() { return originalButton_; }
    bool isWide() const { return wide_; }

private:
    struct CardWidgets {
        Gtk::Box box { Gtk::Orientation::VERTICAL, 10 };
        Gtk::Box header { Gtk::Orientation::HORIZONTAL, 8 };
        Gtk::Label badge;
        Gtk::Entry field;
        OKLCHSlider slider;
        OKLCHEditorControlsModel::Card card;
        bool editing = false;
    };

    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

    void unparentChildren();
    int preferredHeight(const Gtk::Widget& child, int width) const;
    bool fitsWide(int width) const;
    std::size_t index(OKLCHEditorControlsModel::Channel channel) const;
    void commit(CardWidgets& card);
    void report(const DesignTokenOKLCHComponents& components);

    int columnMinimum_;
    std::string decimalSeparator_;
    DesignTokenOKLCHComponents components_;
    OKLCHEditorControlsModel::PercentFlags flags_;
    bool wide_ = false;

    Gtk::Box preview_ { Gtk::Orientation::VERTICAL, 10 };
    Gtk::Button originalButton_;
    Gtk::DrawingArea originalSwatch_;
    Gtk::DrawingArea adjustedSwatch_;
    RGBA originalColor_;
    RGBA adjustedColor_;
    Gtk::Grid grid_;
    std::array<CardWidgets, 4> cards_;

    sigc::signal<void(const DesignTokenOKLCHComponents&)> changed_;
    sigc::signal<void()> resetToOriginal_;
};

} // namespace plivar
