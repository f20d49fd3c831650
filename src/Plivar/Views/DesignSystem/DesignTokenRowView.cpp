/*
 * Builds one token's row and runs the life of its editor popover. Input goes to the model first,
 * then to the widgets: openEditor() tells the model, creates the editor if needed and hands it to
 * popupOverPreview(), which may wait some frames before showing it. Changes come back through the
 * model's `changed` signal into refresh(), which updates the row and whichever editor is visible.
 * The editors refer to the model and hang on the preview button, so both must outlive them.
 */
#include "Plivar/Views/DesignSystem/DesignTokenRowView.hpp"

#include "Plivar/Automation/AutomationAccessibility.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenEditors.hpp"
#include "Plivar/Views/DesignSystem/DesignTokenPreviewArea.hpp"
#include "Plivar/Views/ScrollIntoView.hpp"

#include <gtkmm/gestureclick.h>

namespace plivar {

// The token's name, scope and tooltip text are read once here and refresh() leaves them alone, so
// a row stands for one token. After the initialisers the parameter `model` is empty; the body has
// to use model_.
DesignTokenRowView::DesignTokenRowView(std::unique_ptr<DesignTokenRowModel> model)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , model_(std::move(model))
    , line_(Gtk::Orientation::HORIZONTAL, 12)
{
    const auto& token = model_->token();
    const std::string suffix = AutomationAccessibility::sanitize(token.id);
    set_name("plivar.design-system.token.row." + suffix);
    add_css_class("plivar-token-row");

    preview_ = Gtk::make_managed<DesignTokenPreviewArea>(DesignTokenPreviewArea::Size::small);
    previewButton_.set_child(*preview_);
    previewButton_.set_has_frame(false);
    previewButton_.add_css_class("plivar-token-preview-button");
    previewButton_.set_name("plivar.design-system.token.preview." + suffix);
    previewButton_.set_tooltip_text(model_->previewHelp());
    previewButton_.set_valign(Gtk::Align::CENTER);
    previewButton_.signal_clicked().connect(sigc::mem_fun(*this, &DesignTokenRowView::openEditor));
    line_.append(previewButton_);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    text->set_hexpand(true);
    name_.set_text(token.name);
    name_.set_xalign(0);
    name_.set_hexpand(true);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_valign(Gtk::Align::CENTER);
    text->append(name_);
    scope_.set_text(token.scopeTitle);
    scope_.add_css_class("plivar-token-scope");
    scope_.set_valign(Gtk::Align::CENTER);
    text->append(scope_);
    line_.append(*text);
    append(line_);
    // The whole row opens the editor, not only the small preview: a click on
    // the name is where a user reaches first. A press that moves away (a
    // drag) ends the gesture without a release.
    auto rowClick = Gtk::GestureClick::create();
    rowClick->set_button(GDK_BUTTON_PRIMARY);
    rowClick->signal_released().connect([this](int, double, double) { openEditor(); });
    // The gesture sits on the text box rather than on the whole line, so a click on the preview
    // button does not also reach it and open the editor twice.
    text->add_controller(rowClick);

    status_.add_css_class("caption");
    status_.add_css_class("plivar-token-status");
    status_.set_xalign(0);
    status_.set_wrap(true);
    status_.set_visible(false);
    append(status_);

    // Connected last, because refresh() needs preview_ and the status label in place. The direct
    // call then fills in the first state.
    modelConnection_ = model_->changed.connect(sigc::mem_fun(*this, &DesignTokenRowView::refresh));
    refresh();
}

// The model's signal goes first so that nothing refreshes a row being torn down. The tick callback
// holds raw references to this row and an editor, so it must go before either dies. Popovers
// attached with set_parent have to be unparented by hand before their parent button is destroyed.
DesignTokenRowView::~DesignTokenRowView()
{
    modelConnection_.disconnect();
    if (pendingPopup_)
        previewButton_.remove_tick_callback(pendingPopup_);
    if (colorEditor_)
        colorEditor_->unparent();
    if (valueEditor_)
        valueEditor_->unparent();
}

ColorEditorPopover* DesignTokenRowView::editorPopover() const
{
    if (colorEditor_)
        return colorEditor_.get();
    return valueEditor_.get();
}

void DesignTokenRowView::openEditor()
{
    // Both branches run the same steps. Signals are connected only when the editor is created,
    // since connecting at each opening would repeat the model calls. The editor is refreshed
    // explicitly before it pops up because refreshEditor() skips hidden ones, and once more on
    // show, as the popup may come several frames later.
    const bool color = model_->token().kind == DesignTokenKind::color;
    if (color) {
        model_->openColorEditor();
        if (!colorEditor_) {
            colorEditor_ = std::make_unique<DesignTokenColorEditor>(*model_);
            colorEditor_->set_parent(previewButton_);
            colorEditor_->signal_show().connect([this] {
                model_->colorEditorAppeared();
                colorEditor_->refresh();
            });
            colorEditor_->signalDismissed().connect([this] {
                model_->colorEditorClosed();
                refresh();
            });
        }
        colorEditor_->refresh();
        popupOverPreview(*colorEditor_);
    } else {
        model_->openValueEditor();
        if (!valueEditor_) {
            valueEditor_ = std::make_unique<DesignTokenValueEditor>(*model_);
            valueEditor_->set_parent(previewButton_);
            valueEditor_->signal_show().connect([this] {
                model_->valueEditorAppeared();
                valueEditor_->refresh();
            });
            valueEditor_->signalDismissed().connect([this] {
                model_->valueEditorClosed();
                refresh();
            });
        }
        valueEditor_->refresh();
        popupOverPreview(*valueEditor_);
    }
    refresh();
}

// Keeps at most one popup waiting: a new request cancels the earlier callback, and 0 means none is
// waiting. If the preview can be shown at once the editor opens in this call, otherwise the check
// is repeated on each frame.
void DesignTokenRowView::popupOverPreview(ColorEditorPopover& editor)
{
    if (pendingPopup_)
        previewButton_.remove_tick_callback(pendingPopup_);
    pendingPopup_ = 0;
    if (scrollIntoView(previewButton_)) {
        editor.popup();
        return;
    }
    pendingPopup_ = previewButton_.add_tick_callback(
        [this, &editor, frames = 0](const Glib::RefPtr<Gdk::FrameClock>&) mutable {
            // Another scroll of the list (a revealed token gliding into view)
            // may hold the preview away for a while; past that, as before.
            constexpr int kMostFrames = 120;
            // The count rises only on frames where the preview is still not ready. The 120th such
            // frame makes the comparison false and opens the editor anyway, about two seconds at
            // 60 frames per second.
            if (!scrollIntoView(previewButton_) && ++frames < kMostFrames)
                return true;
            // Returning false removes the callback, so its id is cleared first; otherwise a later
            // request or the destructor would try to remove it again.
            pendingPopup_ = 0;
            editor.popup();
            return false;
        });
}

void DesignTokenRowView::refresh()
{
    const auto& token = model_->token();
    DesignTokenPreviewArea::Content content;
    content.kind = token.kind;
    if (token.kind == DesignTokenKind::color)
        content.color = model_->swatchColor();
    else
        content.lengthPoints = model_->activeLengthPoints();
    // familyName stays empty, as the small tile draws no caption. The preview compares the content
    // itself, so calling this on every refresh is cheap.
    preview_->show(content);

    const auto status = model_->statusLine();
    status_.set_visible(status.has_value());
    if (status) {
        status_.set_text(status->text);
        const bool red = status->tone == DesignTokenRowModel::StatusTone::red;
        // The label is reused, so the other tone's class must go before this one is added, or both
        // would apply after a change of tone.
        status_.remove_css_class(red ? "orange" : "red");
        status_.add_css_class(red ? "red" : "orange");
    }

    // The preview's tooltip would stay over the open editor's title.
    previewButton_.set_has_tooltip(!model_->colorEditor().shown && !model_->valueEditor().shown);

    if (model_->isHighlighted())
        add_css_class("highlighted");
    else
        remove_css_class("highlighted");

    refreshEditor();
}

void DesignTokenRowView::refreshEditor()
{
    // A hidden editor is left stale on purpose; openEditor() brings it up to date before showing
    // it.
    if (colorEditor_ && colorEditor_->get_visible())
        colorEditor_->refresh();
    if (valueEditor_ && valueEditor_->get_visible())
        valueEditor_->refresh();
}

} // namespace plivar
