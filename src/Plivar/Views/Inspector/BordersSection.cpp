/*
 * Connects the border and ring controls to `model_`, which works out the shown values, the notices
 * and the class tokens to write. Picks, clears and saved colours yield an optional token list,
 * which `edit` passes to the environment when present. Pressing a swatch starts the model's editor
 * and fills the popover; changes made there go to the model and come back through `refreshEditor`,
 * which also updates the row and the canvas preview. Closing the popover ends that preview unless
 * a save has handed it over. Both colour rows share this code, told apart by `ColorEditor`, the
 * index into `rows_`.
 */
#include "Plivar/Views/Inspector/BordersSection.hpp"

#include "Plivar/Views/ColorChooserPanel.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/ColorEditorPopover.hpp"
#include "Plivar/Views/Inspector/ColorPromotionFooter.hpp"
#include "Plivar/Views/Inspector/ColorRowParts.hpp"
#include "Plivar/Views/Inspector/InspectorColorSwatch.hpp"
#include "Plivar/Views/Inspector/InspectorOptionPicker.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"
#include "Plivar/Views/Inspector/OKLCHEditorControls.hpp"
#include "Plivar/Views/Inspector/TailwindPalette.hpp"

namespace plivar {

namespace {

InspectorOptionPicker* makePicker(const std::vector<InspectorOptionChoice>& choices, const char* identifier)
{
    auto* picker = Gtk::make_managed<InspectorOptionPicker>(choices);
    picker->set_name(identifier);
    return picker;
}

} // namespace

// Uses the shared colour panel controller. The other constructor takes one from the caller, which
// must outlive the section because only a reference is kept.
BordersSection::BordersSection(InspectorSectionEnvironment environment)
    : BordersSection(std::move(environment), sharedColorPanelController())
{
}

BordersSection::BordersSection(InspectorSectionEnvironment environment, InspectorColorPanelController& colorPanel)
    : InspectorClassSection(std::string(BordersSectionModel::kTitle), std::move(environment))
    , colorPanel_(colorPanel)
    , model_(colorPanel)
{
    set_name("plivar.inspector.borders");

    widthPicker_ = makePicker(BordersSectionModel::widthChoices(), "plivar.inspector.borders.width");
    widthPicker_->signalValueChosen().connect([this](const std::string& value) { edit(model_.pickWidth(value)); });
    appendRow(*inspectorRow("Width", *widthPicker_));

    radiusPicker_ = makePicker(BordersSectionModel::radiusChoices(), "plivar.inspector.borders.radius");
    radiusPicker_->signalValueChosen().connect([this](const std::string& value) { edit(model_.pickRadius(value)); });
    appendRow(*inspectorRow("Radius", *radiusPicker_));

    buildColorRow(ColorEditor::border, "Color");

    ringWidthPicker_ = makePicker(BordersSectionModel::ringWidthChoices(), "plivar.inspector.borders.ring-width");
    ringWidthPicker_->signalValueChosen().connect(
        [this](const std::string& value) { edit(model_.pickRingWidth(value)); });
    appendRow(*inspectorRow("Ring Width", *ringWidthPicker_));

    buildColorRow(ColorEditor::ring, "Ring Color");

    // Ring before border, the same order in which `shownNotices` lists them. Both slots start
    // hidden to match their empty optionals, since `showNotice` returns early when nothing
    // differs.
    for (Gtk::Box* slot : { &ringNoticeSlot_, &borderNoticeSlot_ }) {
        slot->set_visible(false);
        appendRow(*slot);
    }
    // Must come last: it reaches the three pickers and both swatches, which are null until the
    // rows above are built.
    refresh();
}

BordersSection::~BordersSection()
{
    // The popovers were attached with `set_parent`, so no container detaches them. They have to
    // leave their swatch buttons while both still exist, before the members are destroyed.
    for (auto& row : rows_)
        row.popover->unparent();
}

// Builds the parts of a colour row that last as long as the section, including an empty popover.
// The popover's content is made by `buildEditor` at each opening.
void BordersSection::buildColorRow(ColorEditor editor, const std::string& label)
{
    ColorRow& row = widgets(editor);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    line->set_size_request(-1, 28);
    auto* title = inspectorPropertyLabel(label);
    title->set_valign(Gtk::Align::CENTER);
    line->append(*title);
    row.swatch = Gtk::make_managed<InspectorColorSwatch>();
    row.swatchButton.set_child(*row.swatch);
    styleColorSwatchButton(row.swatchButton);
    row.swatchButton.set_name(std::string("plivar.inspector.borders.") + std::string(BordersSectionModel::propertyID(editor))
        + "-color");
    row.swatchButton.signal_clicked().connect([this, editor] { openEditor(editor); });
    line->append(row.swatchButton);
    styleColorValueLabel(row.value);
    line->append(row.value);
    styleColorClearButton(row.remove);
    // `refreshColorRow` shows this button by the same model call, so it is visible when there was
    // a colour to remove at the last refresh.
    row.remove.signal_clicked().connect([this, editor] { edit(model_.removingColor(editor)); });
    line->append(row.remove);
    row.block.append(*line);
    row.noticeSlot.set_margin_start(112);
    row.noticeSlot.set_visible(false);
    row.block.append(row.noticeSlot);
    appendRow(row.block);

    row.popover = std::make_unique<ColorEditorPopover>();
    row.popover->set_parent(row.swatchButton);
    // The refresh in `openEditor` runs while the popover is still hidden, where `preview` returns
    // at once. This second one runs when it is visible and puts a pending draft on the canvas.
    row.popover->signal_show().connect([this, editor] {
        model_.editorAppeared(editor);
        refreshEditor(editor);
    });
    row.popover->signalDismissed().connect([this, editor] {
        model_.editorClosed(editor);
        // A name left over from the last hover would otherwise win over the draft in `preview` at
        // the next opening.
        widgets(editor).hoveredPaletteName.clear();
        endPreview(editor);
        refreshColorRow(editor);
    });
}

void BordersSection::update(const InspectorSectionContext& context)
{
    // A true result closes open editors before the rows are refreshed, so an editor does not stay
    // open over an element it was not opened for.
    if (model_.update(context)) {
        for (auto& row : rows_) {
            if (row.popover->get_visible())
                row.popover->popdown();
        }
    }
    refresh();
    for (ColorEditor editor : { ColorEditor::border, ColorEditor::ring }) {
        // An editor that stays open also shows model state, so it is refreshed along with the
        // rows.
        if (widgets(editor).popover->get_visible())
            refreshEditor(editor);
    }
}

void BordersSection::edit(const std::optional<std::vector<std::string>>& tokens)
{
    // An absent list means there is nothing to write. A present but empty list is still sent, as
    // happens when the last class is removed.
    if (tokens)
        environment().onEdit(*tokens);
}

void BordersSection::refresh()
{
    widthPicker_->showValue(model_.shownWidth());
    radiusPicker_->showValue(model_.shownRadius());
    ringWidthPicker_->showValue(model_.shownRingWidth());
    refreshColorRow(ColorEditor::border);
    refreshColorRow(ColorEditor::ring);
    refreshNotices();
}

// Brings a slot in line with the wanted message. `shown` records what the slot holds and is also
// what `shownNotices` reads, so the slots should be changed only through here.
void BordersSection::showNotice(Gtk::Box& slot, std::optional<EditorCapabilityMessage>& shown,
    const std::optional<EditorCapabilityMessage>& wanted, int indent)
{
    // Equal messages keep the existing widget, which matters because refreshes run on each editor
    // change.
    if (wanted == shown)
        return;
    shown = wanted;
    while (Gtk::Widget* child = slot.get_first_child())
        slot.remove(*child);
    if (wanted) {
        auto* notice = Gtk::make_managed<EditorCapabilityNotice>(*wanted);
        notice->set_margin_start(indent);
        slot.append(*notice);
    }
    slot.set_visible(wanted.has_value());
}

void BordersSection::refreshNotices()
{
    showNotice(ringNoticeSlot_, ringNotice_, model_.ringNotice(), 0);
    showNotice(borderNoticeSlot_, borderNotice_, model_.borderUtilitiesNotice(), 0);
}

std::vector<EditorCapabilityMessage> BordersSection::shownNotices() const
{
    std::vector<EditorCapabilityMessage> notices;
    // The loop variable points to an optional, so `*shown` tests the optional and `**shown` is the
    // message.
    for (const auto* shown : { &rows_[0].notice, &rows_[1].notice, &ringNotice_, &borderNotice_ }) {
        if (*shown)
            notices.push_back(**shown);
    }
    return notices;
}

void BordersSection::refreshColorRow(ColorEditor editor)
{
    ColorRow& row = widgets(editor);
    row.swatch->setColor(model_.swatchColor(editor));
    const bool editable = model_.colorIsEditable(editor);
    // Taking away pointer and keyboard access, rather than making the button insensitive, keeps
    // the colour from being dimmed.
    row.swatchButton.set_can_target(editable);
    row.swatchButton.set_focusable(editable);
    setInspectorTooltip(row.swatchButton, editable ? std::string(BordersSectionModel::swatchHelp(editor)) : std::string());
    row.value.set_text(model_.valueText(editor));
    row.remove.set_visible(model_.removingColor(editor).has_value());
    auto notice = model_.colorNotice(editor);
    showNotice(row.noticeSlot, row.notice, notice, 0);
}

void BordersSection::openEditor(ColorEditor editor)
{
    // Checked again because a click emitted from code does not depend on targeting or focus.
    if (!model_.colorIsEditable(editor))
        return;
    // The order matters: the content is built and filled from the model's editor state, and the
    // popover is shown only once it is complete.
    model_.openEditor(editor);
    buildEditor(editor);
    refreshEditor(editor);
    widgets(editor).popover->popup();
}

// Each opening creates new blocks and overwrites the row's raw pointers. The handlers therefore
// capture `editor` and look the row up when they run, rather than holding on to widgets.
void BordersSection::buildEditor(ColorEditor editor)
{
    ColorRow& row = widgets(editor);
    ColorEditorPopover& popover = *row.popover;
    popover.setTitle(std::string(BordersSectionModel::popoverTitle(editor)));

    auto* selection = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    row.oklch = Gtk::make_managed<OKLCHEditorControls>(128);
    row.oklch->signalChanged().connect([this, editor](const DesignTokenOKLCHComponents& components) {
        model_.updateOKLCHComponents(editor, components);
        refreshEditor(editor);
    });
    row.oklch->signalResetToOriginal().connect([this, editor] {
        model_.resetOKLCHToOriginal(editor);
        refreshEditor(editor);
    });
    selection->append(*row.oklch);
    // Created before the picker controls, which take it by reference; the row keeps a pointer so
    // that `refreshEditor` can recolour it.
    row.preview = Gtk::make_managed<InspectorColorSwatch>();
    row.picker = Gtk::make_managed<ColorEditorSystemPickerControls>("Selected Color", "Choose\u2026", *row.preview);
    row.picker->signalChoose().connect([this, editor] {
        // Two callbacks nest here: the outer one starts the model's use of the colour panel, and
        // the inner one redraws the editor for the model.
        widgets(editor).popover->presentColorPanel(colorPanel_.panel(), [this, editor] {
            model_.openColorPanel(editor, [this, editor] { refreshEditor(editor); });
        });
    });
    selection->append(*row.picker);
    popover.setSelectionControls(selection);

    auto* supplemental = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    supplemental->append(*colorEditorCaption("Tailwind Utilities"));
    row.palette = Gtk::make_managed<TailwindPalette>();
    row.palette->signalSelect().connect([this, editor](const std::string& name) {
        // This changes only the draft; class tokens are written by the footer's actions.
        model_.applyPaletteSelection(editor, name);
        refreshEditor(editor);
    });
    row.palette->signalHover().connect([this, editor](const std::string& name) {
        widgets(editor).hoveredPaletteName = name;
        preview(editor);
    });
    supplemental->append(*row.palette);
    popover.setSupplementalContent(supplemental);

    row.message = Gtk::make_managed<ColorPromotionMessage>();
    popover.setMessageContent(row.message);

    row.footer = Gtk::make_managed<ColorPromotionFooter>(BordersSectionModel::propertyID(editor));
    row.footer->signalCancel().connect([this, editor] {
        // The model hears of the cancel first, because closing refreshes the row from the model.
        model_.cancelEditor(editor);
        widgets(editor).popover->popdown();
    });
    row.footer->signalSaveLocally().connect([this, editor] {
        // Tokens are taken before the popover closes, since closing also changes the model's
        // editor. Without tokens the popover stays open.
        const auto tokens = model_.applyColorEdit(editor);
        if (!tokens)
            return;
        // Must be set before `popdown`: `endPreview` then leaves the colour on the canvas until
        // the edit arrives, which avoids a flash of the old one.
        widgets(editor).previewHandedToEdit = true;
        widgets(editor).popover->popdown();
        edit(tokens);
    });
    row.footer->signalPromote().connect([this, editor] {
        const auto promoted = model_.applyColorPromotion(editor);
        if (!promoted)
            return;
        // No handover flag is set here, so closing ends the preview before the shared token is
        // changed.
        widgets(editor).popover->popdown();
        environment().editing.applyPromotedColorEdit(promoted->tokenID, promoted->value);
    });
    popover.setFooterContent(row.footer);
}

void BordersSection::refreshEditor(ColorEditor editor)
{
    ColorRow& row = widgets(editor);
    // The footer is the last block `buildEditor` creates, so once it is set the other pointers are
    // set too.
    if (!row.footer)
        return;
    const auto& state = model_.editorState(editor);
    ColorEditorPopover& popover = *row.popover;
    popover.setBadges(model_.editorBadges(editor));
    popover.setWidth(model_.editorWidth(editor));
    // Exactly one of the two is visible: sliders when the colour has components, the picker row
    // otherwise.
    row.oklch->set_visible(state.components.has_value());
    row.picker->set_visible(!state.components);
    if (state.components) {
        // Without recorded original components, the current ones serve as both original and
        // current value.
        row.oklch->update(state.originalComponents.value_or(*state.components), *state.components,
            model_.oklchFlags(editor));
    }
    row.preview->setColor(model_.swatchColor(editor));
    const auto token = model_.promotionToken(editor);
    row.message->show(token);
    row.footer->update(token.has_value(), model_.hasPendingChange(editor));
    refreshColorRow(editor);
    preview(editor);
}

// Chooses what the canvas shows: the hovered palette colour first, then a pending draft, else
// nothing. With a draft pending, hovering red-500 shows red-500, and an empty hover name brings
// the draft back.
void BordersSection::preview(ColorEditor editor)
{
    ColorRow& row = widgets(editor);
    if (!row.popover->get_visible())
        return;
    std::optional<std::string> color;
    if (!row.hoveredPaletteName.empty()) {
        color = previewCSSColor(TailwindPalette::swatchColor(row.hoveredPaletteName), std::nullopt);
    } else if (model_.hasPendingChange(editor)) {
        const auto& state = model_.editorState(editor);
        color = previewCSSColor(state.color, state.components);
    }
    // Nothing is sent until there is a first colour. After that `previewing` stays true, so losing
    // the colour sends an empty string in place of the earlier value.
    if (!color && !row.previewing)
        return;
    row.previewing = row.previewing || color.has_value();
    // The ring is drawn from its colour property by the ring's width utility.
    environment().editing.previewSelectedStyle(editor == ColorEditor::ring ? "--tw-ring-color" : "border-color",
        color.value_or(std::string()));
}

void BordersSection::endPreview(ColorEditor editor)
{
    ColorRow& row = widgets(editor);
    // A preview that was shown and not saved is ended here; after a save the edit replaces it.
    // Both flags are then cleared so the next opening starts afresh.
    if (row.previewing && !row.previewHandedToEdit)
        environment().editing.endStylePreview();
    row.previewing = false;
    row.previewHandedToEdit = false;
}

} // namespace plivar
