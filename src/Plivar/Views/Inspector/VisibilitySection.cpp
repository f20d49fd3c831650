/*
 * Runs the opacity slider as a small state machine over `model_`. A slider input is rounded by
 * `changeValue`, which sets the slider and so triggers `valueChanged`; that either previews the
 * value, while the pointer is down, or goes straight to `release` to write it. `pointerEvent`
 * tracks the press and calls `release` when it ends. `seeding_` marks values set by `update`,
 * `pointerDown_` a running gesture, and `previewing_` a preview that still has to be taken away.
 * The overflow menu has no preview and writes directly.
 */
#include "Plivar/Views/Inspector/VisibilitySection.hpp"

#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <sigc++/adaptors/track_obj.h>

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace plivar {

using Model = VisibilitySectionModel;

VisibilitySection::VisibilitySection(InspectorSectionEnvironment environment)
    : InspectorClassSection(std::string(Model::title), std::move(environment))
{
    // Starts at the maximum, with a page step of twice the normal step (10 for steps of 5). The
    // page size of 0 lets the slider reach its upper bound.
    slider_ = Gtk::make_managed<Gtk::Scale>(Gtk::Adjustment::create(Model::maximumOpacity, Model::minimumOpacity,
                                                Model::maximumOpacity, Model::opacityStep, 2 * Model::opacityStep, 0),
        Gtk::Orientation::HORIZONTAL);
    number_ = Gtk::make_managed<Gtk::Label>();
    auto* opacityBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    slider_->set_name(std::string(Model::opacityIdentifier));
    slider_->set_draw_value(false);
    slider_->set_hexpand(true);
    // `false` connects ahead of the scale's default handler, so returning true there keeps the
    // unrounded value from being applied.
    slider_->signal_change_value().connect(sigc::mem_fun(*this, &VisibilitySection::changeValue), false);
    slider_->signal_value_changed().connect(sigc::mem_fun(*this, &VisibilitySection::valueChanged));
    // Sees the pointer go down and up before the slider's own drag handling,
    // which claims the press.
    auto pointer = Gtk::EventControllerLegacy::create();
    pointer->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pointer->signal_event().connect(sigc::mem_fun(*this, &VisibilitySection::pointerEvent), false);
    slider_->add_controller(pointer);
    // A form disabled mid-drag (the panel is loading another selection) never
    // sees the release: nothing is written then, and the slider stops waiting
    // for it so later key presses write again.
    slider_->signal_state_flags_changed().connect([this](Gtk::StateFlags) {
        if (!slider_->is_sensitive()) {
            pointerDown_ = false;
            endPreview();
        }
    });

    number_->set_size_request(28, -1);
    number_->set_xalign(1);
    number_->add_css_class("caption");
    number_->add_css_class("monospace");
    number_->add_css_class("numeric");
    opacityBox->append(*slider_);
    opacityBox->append(*number_);
    showNumber();
    appendRow(*inspectorRow(std::string(Model::opacityLabel), *opacityBox));
    opacityBox->set_halign(Gtk::Align::FILL);

    const InspectorUtilityPicker& spec = Model::overflowPicker();
    overflow_ = Gtk::make_managed<InspectorOptionPicker>(spec.entries());
    overflow_->set_name(spec.identifier);
    overflow_->showValue(std::nullopt);
    overflow_->signalValueChosen().connect(
        sigc::track_obj([this](const std::string& value) { overflowPicked(value); }, *this));
    appendRow(*inspectorRow(spec.label, *overflow_));
}

void VisibilitySection::update(const InspectorSectionContext& context)
{
    if (model_.show(context)) {
        // `set_value` emits the change signal before it returns. Without the flag, `valueChanged`
        // would take the seeded value for a key press and go on to `release`.
        seeding_ = true;
        slider_->set_value(model_.opacityValue());
        seeding_ = false;
        showNumber();
    }
    overflow_->showValue(model_.visibility().overflow);
}

// Returns true on both paths, so the default handler does not run. NaN and infinity are dropped
// first, as clamping cannot repair a NaN.
bool VisibilitySection::changeValue(Gtk::ScrollType, double value)
{
    // The slider moves in steps of 5 whatever the pointer does.
    if (!std::isfinite(value))
        return true;
    // With steps of 5, 47 becomes 9.4 steps, rounds to 9 and gives 45, while 48 gives 50. An
    // overshoot of 103 rounds to 105 and is clamped to 100.
    const double stepped = std::clamp(std::round(value / Model::opacityStep) * Model::opacityStep,
        Model::minimumOpacity, Model::maximumOpacity);
    // The change signal fires only if the value differs, so pointer motion within one step causes
    // no further preview.
    slider_->set_value(stepped);
    return true;
}

void VisibilitySection::valueChanged()
{
    if (seeding_)
        return;
    // The model must move before `showNumber`, which reads the model and not the slider.
    model_.move(slider_->get_value());
    showNumber();
    if (!pointerDown_) {
        release();
        return;
    }
    char opacity[G_ASCII_DTOSTR_BUF_SIZE];
    // CSS needs a dot as decimal separator, which this function writes in any locale: 45 becomes
    // "0.45" and 100 becomes "1".
    g_ascii_formatd(opacity, sizeof opacity, "%g", model_.displayedOpacity() / 100.0);
    previewing_ = true;
    environment().editing.previewSelectedStyle("opacity", opacity);
}

// Only observes: it returns false for each event so the slider still gets it.
bool VisibilitySection::pointerEvent(const Glib::RefPtr<const Gdk::Event>& event)
{
    switch (event->get_event_type()) {
    case Gdk::Event::Type::BUTTON_PRESS:
    case Gdk::Event::Type::TOUCH_BEGIN:
        pointerDown_ = true;
        break;
    case Gdk::Event::Type::BUTTON_RELEASE:
    case Gdk::Event::Type::TOUCH_END:
    case Gdk::Event::Type::TOUCH_CANCEL:
        // A release counts only after a recorded press. If the slider was disabled mid-drag the
        // flag is already cleared, and a late release writes nothing.
        if (pointerDown_) {
            pointerDown_ = false;
            release();
        }
        break;
    default:
        break;
    }
    return false;
}

// Ends a gesture, or a single change made without the pointer. When the model returns no tokens
// there is no edit to replace the preview, so it is removed here.
void VisibilitySection::release()
{
    auto tokens = model_.release();
    if (!tokens) {
        endPreview();
        return;
    }
    // The edit's class change ends the preview in the page.
    previewing_ = false;
    // The edit goes last: the panel may rebuild what shows this section.
    environment().onEdit(*tokens);
}

void VisibilitySection::endPreview()
{
    if (!previewing_)
        return;
    // Cleared before the call, so a repeated or nested call does nothing.
    previewing_ = false;
    environment().editing.endStylePreview();
}

void VisibilitySection::showNumber()
{
    number_->set_text(std::to_string(model_.displayedOpacity()));
}

// If the model returns no list, no edit is sent.
void VisibilitySection::overflowPicked(const std::string& value)
{
    if (auto tokens = model_.pickOverflow(value))
        environment().onEdit(*tokens);
}

} // namespace plivar
