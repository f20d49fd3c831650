/*
 * Shows the background and text colour rows of the inspector and runs the popover editors behind
 * them. The model holds the edited values: control callbacks change it and then call a refresh
 * method, which copies its state back into the widgets and previews pending colours on the
 * selected element. Saving takes class tokens from the model and passes them to `edit`, while
 * dismissing a popover ends the preview. Editor widgets are rebuilt on each opening, so the raw
 * pointers to them hold only until the next build replaces the popover's blocks.
 */
#include "Plivar/Views/Inspector/ColorsSection.hpp"

#include "Plivar/Views/ColorChooserPanel.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Inspector/ColorPromotionFooter.hpp"
#include "Plivar/Views/Inspector/ColorRowParts.hpp"
#include "Plivar/Views/Inspector/GradientSwatch.hpp"
#include "Plivar/Views/Inspector/InspectorColorSwatch.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/Inspector/TailwindPalette.hpp"

#include <glibmm/markup.h>
#include <gtkmm/image.h>

namespace plivar {

namespace {

constexpr const char* kSectionIdentifier = "plivar.inspector.colors";

// Returns the label it was given, so a member label can be styled and appended in one expression.
Gtk::Label& styledValueLabel(Gtk::Label& label)
{
    styleColorValueLabel(label);
    return label;
}

// Tells assistive technologies whether the widget's popup is open. The call goes to the C
// function, whose variable argument list must end with -1.
void setExpanded(Gtk::Widget& widget, bool expanded)
{
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, expanded, -1);
}

} // namespace

ColorsSection::ColorsSection(InspectorSectionEnvironment environment)
    : ColorsSection(std::move(environment), sharedColorPanelController())
{
}

// The model and the section are given the same controller, so the panel a popover follows through
// `presentColorPanel` belongs to the controller the model was built with.
ColorsSection::ColorsSection(InspectorSectionEnvironment environment, InspectorColorPanelController& colorPanel)
    : InspectorClassSection(std::string(ColorsSectionModel::kTitle), std::move(environment))
    , colorPanel_(colorPanel)
    , model_(colorPanel)
    , backgroundGroup_(Gtk::Orientation::VERTICAL, 6)
    , backgroundNoticeSlot_(Gtk::Orientation::VERTICAL, 0)
    , textRow_(Gtk::Orientation::HORIZONTAL, 6)
    , backgroundPopover_(std::make_unique<ColorEditorPopover>())
    , textPopover_(std::make_unique<ColorEditorPopover>())
{
    set_name(kSectionIdentifier);

    // Background row.
    auto* backgroundRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    backgroundRow->set_size_request(-1, 28);
    auto* backgroundLabel = inspectorPropertyLabel("Background");
    backgroundLabel->set_valign(Gtk::Align::CENTER);
    backgroundRow->append(*backgroundLabel);
    auto* swatches = Gtk::make_managed<Gtk::Box>();
    backgroundSwatch_ = Gtk::make_managed<InspectorColorSwatch>();
    // Has the size of the plain swatch. Both sit in one box and `refreshBackgroundRow` shows
    // exactly one of them, so the row keeps its layout when the background changes kind.
    backgroundGradientSwatch_ = Gtk::make_managed<GradientSwatch>(InspectorColorSwatch::kWidth,
        InspectorColorSwatch::kHeight);
    swatches->append(*backgroundSwatch_);
    swatches->append(*backgroundGradientSwatch_);
    backgroundButton_.set_child(*swatches);
    styleColorSwatchButton(backgroundButton_);
    backgroundButton_.set_name("plivar.inspector.colors.background");
    backgroundButton_.signal_clicked().connect(sigc::mem_fun(*this, &ColorsSection::openBackgroundEditor));
    backgroundRow->append(backgroundButton_);
    backgroundRow->append(styledValueLabel(backgroundValue_));
    styleColorClearButton(backgroundClear_);
    backgroundClear_.set_name("plivar.inspector.colors.background.clear");
    backgroundClear_.signal_clicked().connect([this] { edit(model_.clearingBackground()); });
    backgroundRow->append(backgroundClear_);
    backgroundGroup_.append(*backgroundRow);
    backgroundNoticeSlot_.set_margin_start(112);
    backgroundGroup_.append(backgroundNoticeSlot_);
    appendRow(backgroundGroup_);

    // Foreground row.
    textRow_.set_size_request(-1, 28);
    auto* textLabel = inspectorPropertyLabel("Foreground");
    textLabel->set_valign(Gtk::Align::CENTER);
    textRow_.append(*textLabel);
    auto* textButtonContent = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    textButtonSwatch_ = Gtk::make_managed<InspectorColorSwatch>();
    textButtonContent->append(*textButtonSwatch_);
    textButtonContent->append(styledValueLabel(textValue_));
    textButton_.set_child(*textButtonContent);
    textButton_.set_has_frame(false);
    textButton_.add_css_class("plivar-color-row-button");
    textButton_.set_hexpand(true);
    textButton_.set_name("plivar.inspector.text-color.swatch");
    textButton_.set_tooltip_text("Edit text color");
    textButton_.signal_clicked().connect(sigc::mem_fun(*this, &ColorsSection::openTextEditor));
    setExpanded(textButton_, false);
    textRow_.append(textButton_);
    styleColorClearButton(textClear_);
    textClear_.set_name("plivar.inspector.text-color.clear");
    textClear_.signal_clicked().connect([this] { edit(model_.clearingText()); });
    textRow_.append(textClear_);
    appendRow(textRow_);

    backgroundPopover_->set_parent(backgroundButton_);
    // This also runs when the popover briefly hides and shows itself to change its autohide
    // behaviour, because that goes through `popup` again. `signalDismissed` stays silent in that
    // case, so appearing can be reported several times for one dismissal.
    backgroundPopover_->signal_show().connect([this] {
        model_.backgroundEditorAppeared();
        refreshBackgroundPopover();
    });
    // The single place where closing is handled, whether by an outside click, by Cancel or Save,
    // or by `closePopovers`. The model is told first, so that `refreshRows` draws the rows from
    // the closed editor's state.
    backgroundPopover_->signalDismissed().connect([this] {
        model_.backgroundEditorClosed();
        endPreview();
        refreshRows();
    });
    textPopover_->set_parent(textButton_);
    textPopover_->set_name("plivar.inspector.text-color.editor");
    textPopover_->signal_show().connect([this] {
        model_.textEditorAppeared();
        refreshTextPopover();
    });
    textPopover_->signalDismissed().connect([this] {
        model_.textEditorClosed();
        // Without this a swatch hovered at the moment of closing would still win over the edited
        // colour in `previewText` the next time the editor opens.
        hoveredPaletteName_.clear();
        endPreview();
        refreshRows();
    });
    refreshRows();
}

// The popovers were attached with `set_parent`, so the buttons do not release them. They have to
// be detached while the buttons still exist, since GTK complains about a widget that is finalized
// with a child left.
ColorsSection::~ColorsSection()
{
    backgroundPopover_->unparent();
    textPopover_->unparent();
}

// When the model asks for it, open editors are closed first; their dismissal handlers end the
// preview before anything is redrawn. A popover that is still visible afterwards is refreshed in
// place from the new context.
void ColorsSection::update(const InspectorSectionContext& context)
{
    if (model_.update(context))
        closePopovers();
    refreshRows();
    if (backgroundPopover_->get_visible())
        refreshBackgroundPopover();
    if (textPopover_->get_visible())
        refreshTextPopover();
}

void ColorsSection::closePopovers()
{
    if (backgroundPopover_->get_visible())
        backgroundPopover_->popdown();
    if (textPopover_->get_visible())
        textPopover_->popdown();
}

// Passes tokens on to the environment. No value means there is nothing to write and is dropped
// here, whereas an empty list is still a real edit and is sent.
void ColorsSection::edit(const std::optional<std::vector<std::string>>& tokens)
{
    if (tokens)
        environment().onEdit(*tokens);
}

// Sends one property's preview, with no colour going out as an empty string. Nothing is sent
// before the first real colour, so merely opening an editor leaves the page alone. Once something
// has been previewed, missing colours are sent too, so a value that returns to its original also
// replaces its earlier preview.
void ColorsSection::preview(const char* property, const std::optional<std::string>& color)
{
    if (!color && !previewing_)
        return;
    previewing_ = previewing_ || color.has_value();
    environment().editing.previewSelectedStyle(property, color.value_or(std::string()));
}

// Does nothing while the popover is hidden, so the refresh that `openBackgroundEditor` performs
// before `popup` sends no preview; the refresh from the show signal does.
void ColorsSection::previewBackground()
{
    if (showingGradientEditor_ || !backgroundPopover_->get_visible())
        return;
    const auto& editor = model_.solidEditor();
    preview("background-color",
        model_.backgroundHasPendingChange() ? std::optional(previewCSSColor(editor.color, editor.components)) : std::nullopt);
}

// Each stop is previewed through its own custom property. A stop counts as pending when the class
// text it would now be saved with differs from the class it came with. If only the second of three
// stops is pending, the first is skipped, the second sends its colour and the third sends an empty
// string, because previewing has begun by then.
void ColorsSection::previewGradient()
{
    if (!showingGradientEditor_ || !backgroundPopover_->get_visible())
        return;
    for (const auto& stop : model_.gradientStops()) {
        const auto color = model_.gradientStopColor(stop);
        const bool pending = model_.gradientStopClassText(stop) != stop.fullClass;
        const std::string property = "--tw-gradient-" + std::string(toString(stop.role));
        preview(property.c_str(),
            pending && color ? std::optional(previewCSSColor(*color, model_.gradientStopComponents(stop.role)))
                             : std::nullopt);
    }
}

// A hovered palette entry takes precedence over the edited colour. When the hover ends and the
// name is empty again, the pending colour returns, or the preview is withdrawn if nothing is
// pending.
void ColorsSection::previewText()
{
    if (!textPopover_->get_visible())
        return;
    if (!hoveredPaletteName_.empty())
        preview("color", previewCSSColor(TailwindPalette::swatchColor(hoveredPaletteName_), std::nullopt));
    else
        preview("color",
            model_.textHasPendingChange() ? std::optional(previewCSSColor(model_.textEditor().color, std::nullopt)) : std::nullopt);
}

// Ends the page's preview unless a save has set `previewHandedToEdit_`, in which case the edit
// that follows takes over from it. Both flags are reset either way, so the next editing session
// starts clean.
void ColorsSection::endPreview()
{
    if (previewing_ && !previewHandedToEdit_)
        environment().editing.endStylePreview();
    previewing_ = false;
    previewHandedToEdit_ = false;
}

// --- Rows -----------------------------------------------------------------------------

void ColorsSection::refreshRows()
{
    refreshBackgroundRow();
    refreshTextRow();
}

void ColorsSection::refreshBackgroundRow()
{
    const bool gradient = model_.isGradient();
    backgroundSwatch_->set_visible(!gradient);
    backgroundGradientSwatch_->set_visible(gradient);
    if (gradient) {
        std::vector<std::optional<RGBA>> colors;
        for (const auto& stop : model_.gradientStops())
            colors.push_back(model_.gradientStopColor(stop));
        backgroundGradientSwatch_->show(std::string(model_.gradientDirection()), std::move(colors));
    } else {
        backgroundSwatch_->setColor(model_.backgroundSwatchColor());
    }
    const bool editable = model_.backgroundIsEditable();
    // The button is made unclickable and unfocusable rather than insensitive, which would also dim
    // the swatch. Activation from code remains possible, hence the second check in
    // `openBackgroundEditor`.
    backgroundButton_.set_can_target(editable);
    backgroundButton_.set_focusable(editable);
    setInspectorTooltip(backgroundButton_, editable ? std::string(model_.backgroundSwatchHelp()) : std::string());
    backgroundValue_.set_text(model_.backgroundDisplayValue());
    backgroundClear_.set_visible(model_.backgroundClassToRemove().has_value());

    const auto notice = model_.backgroundNotice();
    // The notice widget is replaced only when its text changes, so frequent refreshes do not
    // recreate it. Removing a managed widget destroys it, which is why the pointer is cleared
    // straight afterwards.
    if (notice != backgroundNoticeMessage_) {
        backgroundNoticeMessage_ = notice;
        if (backgroundNotice_)
            backgroundNoticeSlot_.remove(*backgroundNotice_);
        backgroundNotice_ = nullptr;
        if (notice) {
            backgroundNotice_ = Gtk::make_managed<EditorCapabilityNotice>(*notice);
            backgroundNoticeSlot_.append(*backgroundNotice_);
        }
        backgroundNoticeSlot_.set_visible(notice.has_value());
    }
}

void ColorsSection::refreshTextRow()
{
    textButtonSwatch_->setColor(model_.textSwatchColor());
    textValue_.set_text(model_.textDisplayValue());
    textClear_.set_visible(model_.showsTextClearButton());
    // Follows the model rather than the popover, so the state is also put back when the dismissal
    // handler calls `refreshRows`.
    setExpanded(textButton_, model_.textEditor().shown);
}

// --- Background popover -------------------------------------------------------------------

void ColorsSection::openBackgroundEditor()
{
    if (!model_.backgroundIsEditable())
        return;
    // The model has to open first: the choice of editor and the widgets built below read the kind,
    // stops and classes from it.
    model_.openBackgroundEditor();
    if (model_.isGradient())
        buildGradientEditor();
    else
        buildSolidEditor();
    refreshBackgroundPopover();
    backgroundPopover_->popup();
}

// Fills the shared background popover with the single colour editor. Pointers into the gradient
// editor are dropped first, because setting the new blocks destroys the widgets they refer to. The
// width and badges are left to `refreshSolidEditor`, as they depend on the model's current state.
void ColorsSection::buildSolidEditor()
{
    showingGradientEditor_ = false;
    gradientStops_.clear();
    gradientSwatch_ = nullptr;
    gradientSave_ = nullptr;
    ColorEditorPopover& popover = *backgroundPopover_;
    popover.setTitle("Background Color");
    // The gradient editor puts its direction label here and its stop rows in the supplemental
    // block; both are emptied because the same popover serves the two editors.
    popover.setHeaderAccessory(nullptr);
    popover.setHeight(std::nullopt);

    auto* selection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    solidOKLCH_ = Gtk::make_managed<OKLCHEditorControls>(128);
    solidOKLCH_->signalChanged().connect([this](const DesignTokenOKLCHComponents& components) {
        model_.updateBackgroundOKLCHComponents(components);
        refreshBackgroundPopover();
    });
    solidOKLCH_->signalResetToOriginal().connect([this] {
        model_.resetBackgroundOKLCHToOriginal();
        refreshBackgroundPopover();
    });
    selection->append(*solidOKLCH_);
    solidPreview_ = Gtk::make_managed<ColorEditorPreviewSwatch>();
    solidPicker_ = Gtk::make_managed<ColorEditorSystemPickerControls>("Selected Color", "Choose\u2026", *solidPreview_);
    // The model's opening call runs inside `presentColorPanel`, so the popover can turn off
    // autohide before the colour window takes the focus. Each colour reported back then refreshes
    // the editor.
    solidPicker_->signalChoose().connect([this] {
        backgroundPopover_->presentColorPanel(colorPanel_.panel(), [this] {
            model_.openBackgroundColorPanel([this] { refreshBackgroundPopover(); });
        });
    });
    selection->append(*solidPicker_);
    popover.setSelectionControls(selection);
    popover.setSupplementalContent(nullptr);

    solidMessage_ = Gtk::make_managed<ColorPromotionMessage>();
    popover.setMessageContent(solidMessage_);

    solidFooter_ = Gtk::make_managed<ColorPromotionFooter>("background");
    solidFooter_->signalCancel().connect([this] {
        model_.cancelBackgroundEditor();
        backgroundPopover_->popdown();
    });
    solidFooter_->signalSaveLocally().connect([this] {
        const auto tokens = model_.applyBackgroundEdit();
        // Set before `popdown`, because the dismissal handler runs during that call and reads the
        // flag. With tokens the preview is left standing until `edit` writes them; without tokens
        // it is ended normally and `edit` does nothing.
        previewHandedToEdit_ = tokens.has_value();
        if (!model_.solidEditor().shown)
            backgroundPopover_->popdown();
        edit(tokens);
    });
    solidFooter_->signalPromote().connect([this] {
        // A promotion changes the token instead of this element's classes, so the preview is not
        // handed over: closing the popover ends it before the promoted value is applied.
        const auto promoted = model_.applyBackgroundPromotion();
        if (!model_.solidEditor().shown)
            backgroundPopover_->popdown();
        if (promoted)
            environment().editing.applyPromotedColorEdit(promoted->tokenID, promoted->value);
    });
    popover.setFooterContent(solidFooter_);
}

// Fills the shared background popover with a colour strip and one block per gradient stop. The
// pointers of the single colour editor are cleared up front, since its widgets are destroyed as
// the blocks are replaced, and `refreshSolidEditor` relies on a null footer to know that there is
// nothing to update.
void ColorsSection::buildGradientEditor()
{
    showingGradientEditor_ = true;
    solidOKLCH_ = nullptr;
    solidPicker_ = nullptr;
    solidPreview_ = nullptr;
    solidMessage_ = nullptr;
    solidFooter_ = nullptr;
    gradientStops_.clear();
    ColorEditorPopover& popover = *backgroundPopover_;
    popover.setTitle("Gradient Editor");
    popover.setBadges({});
    popover.setWidth(ColorsSectionModel::kNarrowEditorWidth);
    popover.setHeight(std::nullopt);
    auto* direction = Gtk::make_managed<Gtk::Label>(std::string(model_.gradientDirectionClass()));
    direction->add_css_class("caption");
    direction->add_css_class("monospace");
    direction->add_css_class("plivar-color-value");
    popover.setHeaderAccessory(direction);

    gradientSwatch_ = Gtk::make_managed<GradientSwatch>(296, 38);
    popover.setSelectionControls(gradientSwatch_);

    auto* stops = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    for (const auto& stop : model_.gradientStops()) {
        // The callbacks below outlive the loop, so they capture the role by value and look the
        // stop up through the model, never through the loop's reference.
        const GradientStopRole role = stop.role;
        GradientStopWidgets widgets;
        auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* label = Gtk::make_managed<Gtk::Label>(std::string(ColorsSectionModel::roleLabel(role)));
        label->add_css_class("plivar-gradient-role");
        label->set_xalign(0);
        label->set_size_request(54, -1);
        row->append(*label);
        widgets.swatch = Gtk::make_managed<ColorEditorPreviewSwatch>();
        row->append(*widgets.swatch);
        widgets.classLabel = Gtk::make_managed<Gtk::Label>();
        styledValueLabel(*widgets.classLabel);
        widgets.classLabel->set_margin_end(8);
        row->append(*widgets.classLabel);
        widgets.choose = Gtk::make_managed<Gtk::Button>("Choose\u2026");
        styleEditorButton(*widgets.choose, false);
        widgets.choose->set_valign(Gtk::Align::CENTER);
        widgets.choose->set_sensitive(stop.editable);
        widgets.choose->signal_clicked().connect([this, role] {
            backgroundPopover_->presentColorPanel(colorPanel_.panel(), [this, role] {
                model_.openGradientStopColorPanel(role, [this] { refreshBackgroundPopover(); });
            });
        });
        row->append(*widgets.choose);
        block->append(*row);

        widgets.oklch = Gtk::make_managed<OKLCHEditorControls>(132);
        // Lines the sliders up with the swatch above: 54 for the role label plus the row's spacing
        // of 12 makes 66.
        widgets.oklch->set_margin_start(66);
        widgets.oklch->signalChanged().connect([this, role](const DesignTokenOKLCHComponents& components) {
            model_.updateGradientStopOKLCHComponents(role, components);
            refreshBackgroundPopover();
        });
        widgets.oklch->signalResetToOriginal().connect([this, role] {
            model_.resetGradientStopToOriginal(role);
            refreshBackgroundPopover();
        });
        block->append(*widgets.oklch);
        if (const auto notice = model_.gradientStopNotice(stop)) {
            auto* noticeWidget = Gtk::make_managed<EditorCapabilityNotice>(*notice);
            noticeWidget->set_margin_start(66);
            block->append(*noticeWidget);
        }
        stops->append(*block);
        // Keyed by role, so `refreshGradientEditor` can update a stop's row without rebuilding it.
        gradientStops_[role] = widgets;
    }
    popover.setSupplementalContent(model_.gradientStops().empty() ? nullptr : stops);
    popover.setMessageContent(nullptr);

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
    styleEditorButton(*cancel, false);
    // The model is prepared afresh to discard the edited stops before the popover closes. The
    // dismissal handler then ends the preview and redraws the row from the model.
    cancel->signal_clicked().connect([this] {
        model_.prepareGradientEditor();
        model_.backgroundEditorClosed();
        backgroundPopover_->popdown();
    });
    footer->append(*cancel);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    footer->append(*spacer);
    gradientSave_ = Gtk::make_managed<Gtk::Button>("Save");
    styleEditorButton(*gradientSave_, true);
    // The tokens are taken while the editor is still open, because closing it reports
    // `backgroundEditorClosed` to the model. The handover flag must also be set before `popdown`,
    // or the preview would end before the edit is written.
    gradientSave_->signal_clicked().connect([this] {
        if (!model_.backgroundHasPendingChange())
            return;
        const auto tokens = model_.applyGradientEdit();
        previewHandedToEdit_ = true;
        backgroundPopover_->popdown();
        edit(tokens);
    });
    footer->append(*gradientSave_);
    popover.setFooterContent(footer);
}

// Brings the open editor and the row behind it up to date after any change of the model.
// `showingGradientEditor_` records which editor was built last, so comparing it with the model
// tells when the other one is needed.
void ColorsSection::refreshBackgroundPopover()
{
    // The element changed kind while the popover was open: build again.
    if (showingGradientEditor_ != model_.isGradient()) {
        if (model_.isGradient())
            buildGradientEditor();
        else
            buildSolidEditor();
    }
    if (showingGradientEditor_)
        refreshGradientEditor();
    else
        refreshSolidEditor();
    refreshBackgroundRow();
}

void ColorsSection::refreshSolidEditor()
{
    // The footer is set together with the other widgets of this editor, so one null check covers
    // them all.
    if (!solidFooter_)
        return;
    ColorEditorPopover& popover = *backgroundPopover_;
    const auto& editor = model_.solidEditor();
    popover.setBadges(model_.backgroundEditorBadges());
    popover.setWidth(model_.backgroundEditorWidth());
    // A colour with OKLCH components is edited with the sliders and any other with the system
    // picker, so exactly one of the two is visible.
    solidOKLCH_->set_visible(editor.components.has_value());
    solidPicker_->set_visible(!editor.components);
    if (editor.components) {
        // Without known original components the current ones stand in for them, so the sliders
        // start out with no difference from the original.
        solidOKLCH_->update(editor.originalComponents.value_or(*editor.components), *editor.components,
            model_.backgroundOKLCHFlags());
    }
    solidPreview_->setColor(editor.color);
    previewBackground();
    const auto token = model_.backgroundPromotionToken();
    solidMessage_->show(token);
    solidFooter_->update(token.has_value(), model_.backgroundHasPendingChange());
}

void ColorsSection::refreshGradientEditor()
{
    if (!gradientSwatch_)
        return;
    std::vector<std::optional<RGBA>> colors;
    for (const auto& stop : model_.gradientStops()) {
        colors.push_back(model_.gradientStopColor(stop));
        const auto found = gradientStops_.find(stop.role);
        // A stop without a row still contributes its colour to the strip, since that was collected
        // before this check.
        if (found == gradientStops_.end())
            continue;
        GradientStopWidgets& widgets = found->second;
        widgets.swatch->setColor(colors.back());
        widgets.classLabel->set_text(model_.gradientStopClassText(stop));
        const auto components = model_.gradientStopComponents(stop.role);
        widgets.choose->set_visible(!components);
        widgets.oklch->set_visible(components.has_value());
        if (components) {
            widgets.oklch->update(model_.gradientStopOriginalComponents(stop.role).value_or(*components), *components,
                model_.gradientStopOKLCHFlags(stop.role));
        }
    }
    gradientSwatch_->show(std::string(model_.gradientDirection()), std::move(colors));
    gradientSave_->set_sensitive(model_.backgroundHasPendingChange());
    previewGradient();
}

// Null means either that the stop has no row or that its button is hidden because the stop is
// edited with sliders. At most one of this and `gradientOKLCHControls` is non-null for a role.
Gtk::Button* ColorsSection::gradientChooseButton(GradientStopRole role)
{
    const auto found = gradientStops_.find(role);
    return found == gradientStops_.end() || !found->second.choose->get_visible() ? nullptr : found->second.choose;
}

OKLCHEditorControls* ColorsSection::gradientOKLCHControls(GradientStopRole role)
{
    const auto found = gradientStops_.find(role);
    return found == gradientStops_.end() || !found->second.oklch->get_visible() ? nullptr : found->second.oklch;
}

// --- Text popover ---------------------------------------------------------------------------

void ColorsSection::openTextEditor()
{
    model_.openTextEditor();
    buildTextEditor();
    refreshTextPopover();
    textPopover_->popup();
    setExpanded(textButton_, true);
}

void ColorsSection::buildTextEditor()
{
    ColorEditorPopover& popover = *textPopover_;
    popover.setTitle("Text Color");
    popover.setWidth(ColorsSectionModel::kNarrowEditorWidth);

    textPreview_ = Gtk::make_managed<ColorEditorPreviewSwatch>();
    auto* picker = Gtk::make_managed<ColorEditorSystemPickerControls>("Selected Color", "Choose\u2026", *textPreview_);
    picker->signalChoose().connect([this] {
        textPopover_->presentColorPanel(colorPanel_.panel(), [this] {
            model_.openTextColorPanel([this] { refreshTextPopover(); });
        });
    });
    popover.setSelectionControls(picker);

    auto* supplemental = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    supplemental->append(*colorEditorCaption("Tailwind Utilities"));
    textPalette_ = Gtk::make_managed<TailwindPalette>();
    textPalette_->signalSelect().connect([this](const std::string& name) {
        model_.applyTextPaletteSelection(name);
        refreshTextPopover();
    });
    // Hovering changes only the preview and leaves the model alone; selecting an entry, handled
    // above, is what changes the edited colour.
    textPalette_->signalHover().connect([this](const std::string& name) {
        hoveredPaletteName_ = name;
        previewText();
    });
    supplemental->append(*textPalette_);
    popover.setSupplementalContent(supplemental);

    textOpenToken_ = nullptr;
    if (const auto token = model_.textSharedToken()) {
        auto* message = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* text = Gtk::make_managed<Gtk::Label>();
        // The name is escaped because it goes into markup, where a character such as & or < would
        // otherwise break parsing.
        text->set_markup("<tt>" + Glib::Markup::escape_text(token->name)
            + "</tt> is a shared token. A color chosen here is written for this element only; to change the "
              "token for every element that uses it, use Open Token.");
        text->add_css_class("caption");
        text->add_css_class("dim-label");
        text->set_wrap(true);
        text->set_xalign(0);
        text->set_max_width_chars(40);
        message->append(*text);
        textOpenToken_ = Gtk::make_managed<Gtk::Button>("Open Token");
        styleEditorButton(*textOpenToken_, false);
        textOpenToken_->set_name("plivar.inspector.text-color.open-token");
        textOpenToken_->set_halign(Gtk::Align::START);
        // The id is copied into the callback, as `token` exists only while the editor is being
        // built. The popover closes first, which ends any preview before the token is revealed.
        textOpenToken_->signal_clicked().connect([this, id = token->id] {
            textPopover_->popdown();
            environment().editing.revealDesignToken(id);
        });
        message->append(*textOpenToken_);
        popover.setMessageContent(message);
    } else {
        popover.setMessageContent(nullptr);
    }

    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* cancel = Gtk::make_managed<Gtk::Button>("Cancel");
    styleEditorButton(*cancel, false);
    cancel->set_name("plivar.inspector.text-color.cancel");
    cancel->signal_clicked().connect([this] {
        model_.cancelTextEditor();
        textPopover_->popdown();
    });
    footer->append(*cancel);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    footer->append(*spacer);
    textSave_ = Gtk::make_managed<Gtk::Button>("Save");
    styleEditorButton(*textSave_, true);
    textSave_->set_name("plivar.inspector.text-color.save");
    textSave_->signal_clicked().connect([this] {
        const auto tokens = model_.applyTextEdit();
        // With nothing to write the popover stays open and the preview continues; only a real edit
        // closes it.
        if (!tokens)
            return;
        previewHandedToEdit_ = true;
        textPopover_->popdown();
        edit(tokens);
    });
    footer->append(*textSave_);
    popover.setFooterContent(footer);
}

void ColorsSection::refreshTextPopover()
{
    // Null until the editor is first built; the other widgets used here are created in the same
    // build.
    if (!textSave_)
        return;
    textPopover_->setBadges(model_.textEditorBadges());
    textPreview_->setColor(model_.textEditor().color);
    textSave_->set_sensitive(model_.textHasPendingChange());
    previewText();
    refreshTextRow();
}

} // namespace plivar
