#include "Plivar/Views/ProgressScreen.hpp"

#include "Plivar/Platform/WorkspaceURLOpener.hpp"
#include "Plivar/Services/ProgressScreenPresentation.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <algorithm>

namespace plivar {

namespace {

constexpr int kLayoutSpacing = 16;
constexpr int kActionSpacing = 12;
constexpr int kErrorTextMaxHeight = 200;
// An installer's line is cut beyond this: the screen keeps its width.
constexpr int kActivityMaxWidthChars = 80;
constexpr int kErrorTextPadding = 40;
constexpr int kErrorTextMaxWidthChars = 72;
constexpr int kWarningSymbolSize = 48;
constexpr int kSpinnerSize = 32;

// A scrolled area as tall as its content at the width it is given. GTK 4.8's
// own measures the content at its natural width, where a wrapped explanation
// takes fewer lines than at the narrower width it is shown: its last line
// would be cut off behind the controls.
class WrappedTextScroller final : public Gtk::ScrolledWindow {
protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override
    {
        Gtk::ScrolledWindow::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        const auto* child = get_child();
        if (orientation != Gtk::Orientation::VERTICAL || forSize < 0 || !child)
            return;
        int childMinimum = 0;
        int childNatural = 0;
        int ignored = 0;
        child->measure(orientation, forSize, childMinimum, childNatural, ignored, ignored);
        natural = std::max(natural, childNatural);
    }
};

// Wraps between words, and inside a word too long for the width: a folder
// name written as one word ("AcmeCustomerPortalStarter") would otherwise make
// the label, and with it the window, as wide as the whole name.
void wrapAnywhereNeeded(Gtk::Label& label)
{
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
}

} // namespace

ProgressScreen::ProgressScreen(std::string projectName,
                               StartupPhase phase,
                               std::optional<StartupError> error,
                               std::function<void()> onRetry,
                               std::function<void()> onSelectAnother,
                               std::shared_ptr<ExternalURLOpening> urlOpener)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 20)
    , projectName_(std::move(projectName))
    , phase_(phase)
    , error_(std::move(error))
    , onRetry_(std::move(onRetry))
    , onSelectAnother_(std::move(onSelectAnother))
    , urlOpener_(urlOpener ? std::move(urlOpener) : std::make_shared<WorkspaceURLOpener>())
{
    set_hexpand(true);
    set_vexpand(true);
    add_css_class("plivar-progress-screen");
    rebuild();
}

void ProgressScreen::setRecoveryHandlers(std::function<void()> onInstallWithNpm,
                                         std::function<void(const std::string& logPath)> onOpenLog)
{
    onInstallWithNpm_ = std::move(onInstallWithNpm);
    onOpenLog_ = std::move(onOpenLog);
}

void ProgressScreen::setOtherWindowHandlers(std::function<void()> onShowOtherWindow, std::function<void()> onTakeOver)
{
    onShowOtherWindow_ = std::move(onShowOtherWindow);
    onTakeOver_ = std::move(onTakeOver);
}

void ProgressScreen::update(std::string projectName, StartupPhase phase, std::optional<StartupError> error)
{
    projectName_ = std::move(projectName);
    phase_ = phase;
    error_ = std::move(error);
    rebuild();
}

void ProgressScreen::setActivity(std::vector<std::string> lines)
{
    if (lines == activity_)
        return;
    activity_ = std::move(lines);
    fillActivity();
}

void ProgressScreen::fillActivity()
{
    if (!activityBox_)
        return;
    while (auto* child = activityBox_->get_first_child())
        activityBox_->remove(*child);
    for (const auto& line : activity_) {
        auto* label = Gtk::make_managed<Gtk::Label>(line);
        label->add_css_class("dim-label");
        label->add_css_class("caption");
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_max_width_chars(kActivityMaxWidthChars);
        activityBox_->append(*label);
    }
    activityBox_->set_visible(!activity_.empty());
}

void ProgressScreen::rebuild()
{
    activityBox_ = nullptr;
    if (layout_)
        remove(*layout_);
    layout_ = error_ ? makeErrorLayout(*error_) : makeProgressLayout();
    // Centred between two flexible spaces: take the whole screen, sit in its middle.
    layout_->set_vexpand(true);
    layout_->set_valign(Gtk::Align::CENTER);
    append(*layout_);
}

Gtk::Widget* ProgressScreen::makeProgressLayout()
{
    auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kLayoutSpacing);
    layout->set_halign(Gtk::Align::CENTER);

    auto* title = Gtk::make_managed<Gtk::Label>(projectName_);
    title->add_css_class("title-2");
    wrapAnywhereNeeded(*title);
    title->set_justify(Gtk::Justification::CENTER);
    layout->append(*title);

    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner->start();
    layout->append(*spinner);

    auto* stage = Gtk::make_managed<Gtk::Label>(std::string(ProgressScreenPresentation::stageSentence(phase_)));
    stage->add_css_class("dim-label");
    layout->append(*stage);

    activityBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    layout->append(*activityBox_);
    fillActivity();
    return layout;
}

Gtk::Widget* ProgressScreen::makeErrorLayout(const StartupError& error)
{
    auto* layout = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kLayoutSpacing);
    layout->set_halign(Gtk::Align::FILL);

    // Everything above the controls is one area, as tall as the window
    // allows: the whole explanation shows (a dev server's list of missing
    // variables, say), and only what the window cannot hold scrolls, while
    // the controls stay in view.
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, kLayoutSpacing);

    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(std::string(requiredSymbolicIconName("exclamationmark.triangle.fill")));
    symbol->set_pixel_size(kWarningSymbolSize);
    symbol->add_css_class("warning");
    body->append(*symbol);

    auto* headline = Gtk::make_managed<Gtk::Label>(ProgressScreenPresentation::errorHeadline(projectName_, error));
    headline->add_css_class("title-3");
    wrapAnywhereNeeded(*headline);
    headline->set_justify(Gtk::Justification::CENTER);
    body->append(*headline);

    auto* text = Gtk::make_managed<Gtk::Label>(error.what());
    text->add_css_class("dim-label");
    wrapAnywhereNeeded(*text);
    text->set_justify(Gtk::Justification::CENTER);
    text->set_selectable(true);
    // Its natural size wraps at this width, never wider than it is shown:
    // the area above the controls is as tall as that, so no line is cut off.
    text->set_max_width_chars(kErrorTextMaxWidthChars);
    text->set_margin_start(kErrorTextPadding);
    text->set_margin_end(kErrorTextPadding);
    text->set_hexpand(true);
    body->append(*text);

    // The installer's own output explains the failure to those who want it;
    // it stays folded so the message above is what is read first.
    if (const auto& output = error.output()) {
        auto* raw = Gtk::make_managed<Gtk::Label>(*output);
        raw->add_css_class("monospace");
        raw->add_css_class("caption");
        raw->set_selectable(true);
        wrapAnywhereNeeded(*raw);
        raw->set_xalign(0);
        auto* rawScroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        rawScroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        rawScroller->set_propagate_natural_height(true);
        rawScroller->set_max_content_height(kErrorTextMaxHeight);
        rawScroller->set_child(*raw);
        auto* disclosure = Gtk::make_managed<Gtk::Expander>(std::string(ProgressScreenPresentation::disclosureTitle(error)));
        disclosure->set_child(*rawScroller);
        disclosure->set_margin_start(kErrorTextPadding);
        disclosure->set_margin_end(kErrorTextPadding);
        body->append(*disclosure);
    }

    // An overlay scroll bar takes no width: a classic one would narrow the
    // text by its own width once shown, wrapping it onto a line the area
    // did not make room for.
    auto* scroller = Gtk::make_managed<WrappedTextScroller>();
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller->set_propagate_natural_height(true);
    scroller->set_vexpand(true);
    scroller->set_child(*body);
    scroller->add_css_class("plivar-progress-error-text");
    layout->append(*scroller);

    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kActionSpacing);
    actions->set_halign(Gtk::Align::CENTER);
    Gtk::Button* focused = nullptr;
    // A click calls the handler set when it comes, if there is one.
    const auto calling = [this](std::function<void()> ProgressScreen::*handler) {
        return [this, handler] {
            if (this->*handler)
                (this->*handler)();
        };
    };
    for (const auto& action : ProgressScreenPresentation::errorActions(error)) {
        auto* button = Gtk::make_managed<Gtk::Button>(std::string(action.title));
        if (action.prominent)
            button->add_css_class("suggested-action");
        switch (action.kind) {
        case ProgressScreenPresentation::ErrorAction::Kind::retry:
            button->signal_clicked().connect(calling(&ProgressScreen::onRetry_));
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::selectAnother:
            button->signal_clicked().connect(calling(&ProgressScreen::onSelectAnother_));
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::openNodeDownload:
            button->signal_clicked().connect(
                [this] { urlOpener_->openURL(std::string(ProgressScreenPresentation::nodeDownloadURL)); });
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::installWithNpm:
            button->signal_clicked().connect(calling(&ProgressScreen::onInstallWithNpm_));
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::showOtherWindow:
            button->signal_clicked().connect(calling(&ProgressScreen::onShowOtherWindow_));
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::takeOver:
            button->signal_clicked().connect(calling(&ProgressScreen::onTakeOver_));
            break;
        case ProgressScreenPresentation::ErrorAction::Kind::openLog:
            button->signal_clicked().connect([this, logPath = *error.logPath()] {
                if (onOpenLog_)
                    onOpenLog_(logPath);
            });
            break;
        }
        if (!focused || (action.prominent && !focused->has_css_class("suggested-action")))
            focused = button;
        actions->append(*button);
    }
    layout->append(*actions);
    // The prominent control (else the first) takes the focus when the error
    // appears, so the one Return presses is the one that looks the default;
    // left to itself GTK would focus the selectable text, which selects all
    // of it.
    if (focused)
        focused->signal_map().connect([focused] { focused->grab_focus(); });
    return layout;
}

} // namespace plivar
