#pragma once
// The backdrop behind the main window's content while it is not in full
// screen. GTK has no translucent system material, so the widget draws the
// theme's window background and carries its four settings as CSS classes
// (`visual-effect`, `material-under-window`, `blending-behind-window` or
// `blending-within-window`, `state-active`, `state-inactive` or
// `state-follows-window`, and `emphasized`), for the application's style
// sheet to refine. Changing the settings restyles the same widget in place.
// It has no content and takes no input.

#include <gtkmm/widget.h>

namespace plivar {

class VisualEffectBackground : public Gtk::Widget {
public:
    enum class Material {
        underWindowBackground,
    };
    enum class BlendingMode {
        behindWindow,
        withinWindow,
    };
    enum class State {
        followsWindowActiveState,
        active,
        inactive,
    };

    struct Settings {
        Material material = Material::underWindowBackground;
        BlendingMode blendingMode = BlendingMode::behindWindow;
        State state = State::active;
        bool emphasized = true;

        bool operator==(const Settings&) const = default;
    };

    // The main window's windowed background: under-window material, blended
    // behind the window, active, emphasised.
    VisualEffectBackground();
    explicit VisualEffectBackground(Settings settings);

    const Settings& settings() const { return settings_; }
    void setSettings(const Settings& settings);

private:
    void applySettings();

    Settings settings_;
};

} // namespace plivar
