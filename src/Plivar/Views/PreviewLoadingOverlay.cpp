/*
 * Builds a centred column of spinner, progress bar and text once, then changes only the bar and
 * the text as loading goes on. The constructor ends in the same `update` the owner calls later, so
 * first and later values take one path through the presentation service.
 */
#include "Plivar/Views/PreviewLoadingOverlay.hpp"

#include "Plivar/Services/PreviewNoticePresentation.hpp"

namespace plivar {

namespace {

// The large control size of a spinner.
constexpr int kSpinnerSize = 32;

} // namespace

PreviewLoadingOverlay::PreviewLoadingOverlay(const std::string& message, const std::optional<double>& progress)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , content_(Gtk::Orientation::VERTICAL, 12)
{
    set_name(std::string(PreviewNoticePresentation::loadingOverlayAccessibilityID));
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("plivar-preview-loading");

    content_.add_css_class("plivar-preview-loading-content");
    content_.set_halign(Gtk::Align::CENTER);
    content_.set_valign(Gtk::Align::CENTER);
    // Without this the vertical box would give the column just its natural height at the top,
    // leaving `valign` no spare room to centre it in.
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
    // Hidden, the bar takes no room, so the text moves up under the spinner.
    progressBar_.set_visible(content.showsProgressBar);
    progressBar_.set_fraction(content.fraction);
    text_.set_text(content.text);
}

} // namespace plivar
