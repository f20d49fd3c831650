/*
 * Wraps a segmented picker in an inspector row and translates between its string values and edit
 * scopes. The constructor builds the widgets and finishes through update, so the first display and
 * later refreshes share one path. Scope comes in through update and goes out through the callback.
 */
#include "Plivar/Views/Inspector/SelectionScopeBar.hpp"

#include "Plivar/Stores/Inspector/SelectionScopeBarPresentation.hpp"

#include <gtkmm/label.h>

namespace plivar {

SelectionScopeBar::SelectionScopeBar(TemplateContext context, std::optional<DomTreeNode> selectedNode,
    DurableEditScope activeEditScope, bool canEditDefinition, const std::string& definitionNote,
    std::function<void(DurableEditScope)> onEditScopeChanged)
    : InspectorSection(SelectionScopeBarPresentation::kSectionTitle)
    , context_(std::move(context))
    , selectedNode_(std::move(selectedNode))
    , onEditScopeChanged_(std::move(onEditScopeChanged))
{
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    outer->set_size_request(308, -1);
    outer->set_margin_top(4);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* title = Gtk::make_managed<Gtk::Label>(SelectionScopeBarPresentation::kPickerTitle);
    title->set_xalign(0);
    inner->append(*title);
    picker_ = Gtk::make_managed<InspectorSegmentedPicker>(SelectionScopeBarPresentation::segments());
    picker_->set_name(SelectionScopeBarPresentation::kPickerIdentifier);
    picker_->signalValueChosen().connect([this](const std::string& value) {
        // A segment value that maps to no scope is dropped, and so is a pick made when the owner
        // passed an empty callback.
        if (auto scope = SelectionScopeBarPresentation::scope(value); scope && onEditScopeChanged_)
            onEditScopeChanged_(*scope);
    });
    inner->append(*picker_);
    outer->append(*inner);
    appendRow(*outer);
    // Must come after picker_ is assigned, because update dereferences it.
    update(activeEditScope, canEditDefinition, definitionNote);
}

void SelectionScopeBar::update(DurableEditScope activeEditScope, bool canEditDefinition,
    const std::string& definitionNote)
{
    set_visible(SelectionScopeBarPresentation::isShown(canEditDefinition));
    picker_->showValue(SelectionScopeBarPresentation::segmentValue(activeEditScope));
    setNote(definitionNote);
    // The tooltip belongs to the Definition segment alone, which is looked up by value on each
    // update and skipped if the picker returns none.
    if (auto* definition = picker_->segment(SelectionScopeBarPresentation::segmentValue(DurableEditScope::definition)))
        setInspectorTooltip(*definition, definitionNote);
}

} // namespace plivar
