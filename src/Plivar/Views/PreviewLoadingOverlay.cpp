#include "Plivar/Views/PreviewLoadingOverlay.hpp"

#include "Plivar/Services/PreviewNoticePresentation.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace plivar {

namespace {

// The large control size of a spinner.
constexpr int kSpinnerSize = 32;

// The overlay itself is clear; its few controls sit on a small dark chip so
// they stay legible over a light page.
constexpr const char* kStyle = R"css(
.plivar-preview-loading-content {
    padding: 18px 26px;
    border-radius: 14px;
    background-color: alpha(@window_bg_color, 0.88);
    box-shadow: 0 2px 10px alpha(black, 0.18);
}
.plivar-preview-loading-content label {
    color: alpha(@window_fg_color, 0.7);
}
)css";

void installStyle()
{
    static bool installed = false;
    auto display = Gdk::Display::get_default();
    if (installed || !display)
        return;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(kStyle);
    Gtk::StyleContext::add_provider_for_display(display, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    installed = true;
}

} // namespace

PreviewLoadingOverlay::PreviewLoadingOverlay(const std::string& message, const std::optional<double>& progress)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , content_(Gtk::Orientation::VERTICAL, 12)
{
    installStyle();
    set_name(std::string(PreviewNoticePresentation::loadingOverlayAccessibilityID));
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("plivar-preview-loading");

    content_.add_css_class("plivar-preview-loading-content");
    content_.set_halign(Gtk::Align::CENTER);
    content_.set_valign(Gtk::Align::CENTER);
    content_.set_vexpand(true);

    spinner_.set_size_request(kSpinnerSize, kSpinnerSize);
    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.start();
    content_.append(spinner_);

    progressBar_.set_size_request(PreviewNoticePresentation::progressBarWidth, -1);
    progressBar_.set_halign(Gtk::Align::CENTER);
    content_.append(progressBar_);

    text_.set_justify(Gtk::Justification::CENTER);
    text_.set_wrap(true);
    content_.append(text_);

    append(content_);
    update(message, progress);
}

void PreviewLoadingOverlay::update(const std::string& message, const std::optional<double>& progress)
{
    const auto content = PreviewNoticePresentation::loadingOverlayContent(message, progress);
    progressBar_.set_visible(content.showsProgressBar);
    progressBar_.set_fraction(content.fraction);
    text_.set_text(content.text);
}

} // namespace plivar
