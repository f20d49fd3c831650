#pragma once
// What lies over the canvas while the project is being configured or a page
// loads: a large spinner and, without progress, the owner's message; with
// progress, a 180-wide bar at that fraction and "Configuring workspace..."
// instead of the message. Centred in all the space it is given, with no
// background of its own (only its controls sit on a small dark chip, so they
// read over a light page) and no input of its own (clicks fall through to
// whatever the owner puts beneath, or are blocked by the owner). Named
// "plivar.preview.loading".

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/spinner.h>

#include <optional>
#include <string>

namespace plivar {

class PreviewLoadingOverlay : public Gtk::Box {
public:
    PreviewLoadingOverlay(const std::string& message, const std::optional<double>& progress);

    void update(const std::string& message, const std::optional<double>& progress);

    Gtk::Spinner& spinner() { return spinner_; }
    Gtk::ProgressBar& progressBar() { return progressBar_; }
    Gtk::Label& textLabel() { return text_; }

private:
    Gtk::Box content_;
    Gtk::Spinner spinner_;
    Gtk::ProgressBar progressBar_;
    Gtk::Label text_;
};

} // namespace plivar
