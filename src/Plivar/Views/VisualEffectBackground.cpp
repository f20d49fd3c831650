/*
 * Turns a settings value into the widget's CSS class list. Construction and a changed
 * `setSettings` both end in `applySettings`, which reads the stored settings, so these must be
 * stored before it runs.
 */
#include "Plivar/Views/VisualEffectBackground.hpp"

#include <vector>

namespace plivar {

VisualEffectBackground::VisualEffectBackground() : VisualEffectBackground(Settings{}) {}

VisualEffectBackground::VisualEffectBackground(Settings settings) : settings_(settings)
{
    set_can_focus(false);
    set_can_target(false);
    set_hexpand(true);
    set_vexpand(true);
    applySettings();
}

void VisualEffectBackground::setSettings(const Settings& settings)
{
    if (settings == settings_)
        return;
    settings_ = settings;
    applySettings();
}

void VisualEffectBackground::applySettings()
{
    // The material has a single value, so its class is fixed here.
    std::vector<Glib::ustring> classes{"background", "visual-effect", "material-under-window"};
    classes.emplace_back(settings_.blendingMode == BlendingMode::behindWindow ? "blending-behind-window"
                                                                              : "blending-within-window");
    switch (settings_.state) {
    case State::followsWindowActiveState: classes.emplace_back("state-follows-window"); break;
    case State::active: classes.emplace_back("state-active"); break;
    case State::inactive: classes.emplace_back("state-inactive"); break;
    }
    if (settings_.emphasized)
        classes.emplace_back("emphasized");
    // Replaces the whole list, so classes from the previous settings disappear, as does any class
    // added from outside.
    set_css_classes(classes);
}

} // namespace plivar
