/*
 * Draws one route as a main line with an optional parameter editor below it, taking both from the
 * navigation store. Each refresh asks for the route's content, redraws the main line only when
 * that content differs from what was last drawn, then brings the editor up to date piece by piece.
 * Button clicks, typed values and menu actions go out through the callbacks or into the store, and
 * the store's signals bring the result back as another refresh. The row holds only widgets and
 * records of what they show, so setItem() can point it at another route at any time.
 */
#include "Plivar/Views/ProjectNavigatorRow.hpp"

#include "Plivar/Theme/SymbolIcons.hpp"
#include "Plivar/Views/ListRowWidgets.hpp"
#include "Plivar/Views/RowContextMenu.hpp"

#include <gtkmm/button.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/separator.h>

#include <algorithm>
#include <utility>

namespace plivar {

namespace {

using ListRowWidgets::iconButton;
using ListRowWidgets::label;
using ListRowWidgets::symbolImage;

// Returns a managed button, so the container it is appended to owns it. An empty symbol gives a
// button with the caption alone, as "Fill" and "Open" of a preset use it.
Gtk::Button& smallButton(const std::string& text, std::string_view symbol, bool prominent,
                         std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    if (!symbol.empty())
        content->append(symbolImage(symbol, 12));
    // The sidebar keeps the width the user gave it: a narrow one shortens
    // the caption, and the tooltip says it whole.
    auto* caption = Gtk::make_managed<Gtk::Label>(text);
    caption->set_ellipsize(Pango::EllipsizeMode::END);
    content->append(*caption);
    button->set_child(*content);
    button->set_tooltip_text(text);
    button->add_css_class("plivar-navigator-small-button");
    if (prominent)
        button->add_css_class("suggested-action");
    // The action is stored in the button's signal and runs long after this call, so it must hold
    // copies of what it needs and not references to the caller's locals.
    button->signal_clicked().connect(std::move(action));
    return *button;
}

// A route template may name one bracketed token twice; both share one
// value, so the editor shows one field for it.
std::vector<NavigationStore::DynamicRouteParameter> distinctParameters(const ProjectNavigatorItem& item)
{
    // The first parameter with an id wins and the order of the template stays: ids a, b, a give
    // the fields a, b.
    std::vector<NavigationStore::DynamicRouteParameter> distinct;
    for (auto& parameter : NavigationStore::dynamicRouteParameters(item))
        if (std::none_of(distinct.begin(), distinct.end(), [&](const auto& seen) { return seen.id == parameter.id; }))
            distinct.push_back(std::move(parameter));
    return distinct;
}

} // namespace

// Builds the widgets that last as long as the row and connects their handlers once. The handlers
// read item_ and content_ when they run, so they need no new connection when the row is given
// another item.
ProjectNavigatorRow::ProjectNavigatorRow(NavigationStore& navigation, std::shared_ptr<const ProjectNavigatorItem> item,
                                         Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , navigation_(navigation)
    , callbacks_(std::move(callbacks))
{
    add_css_class("plivar-navigator-row");
    append(mainLine_);
    icon_.set_size_request(14, -1);
    icon_.set_pixel_size(14);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    caption_.set_xalign(0);
    caption_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    for (const char* name : {"caption", "dim-label", "plivar-navigator-caption"})
        caption_.add_css_class(name);
    firstLine_.append(icon_);
    firstLine_.append(title_);
    text_.append(firstLine_);
    text_.append(caption_);
    text_.set_hexpand(true);
    open_.add_css_class("flat");
    open_.add_css_class("plivar-navigator-row-button");
    open_.set_hexpand(true);
    // An empty row or a missing callback makes the click do nothing; calling an empty
    // std::function would throw.
    open_.signal_clicked().connect([this] {
        if (item_ && callbacks_.onOpenItem)
            callbacks_.onOpenItem(*item_);
    });
    mainLine_.append(open_);
    trailing_.add_css_class("flat");
    trailing_.set_valign(Gtk::Align::CENTER);
    trailing_.signal_clicked().connect([this] {
        using Trailing = ProjectNavigatorPresentation::RouteRow::Trailing;
        // One button serves both purposes, and content_.trailing decides at the time of the click
        // which one applies.
        if (!item_)
            return;
        if (content_.trailing == Trailing::pin && callbacks_.onTogglePinned)
            callbacks_.onTogglePinned(*item_);
        else if (content_.trailing == Trailing::parameters)
            navigation_.toggleParameterEditor(*item_);
    });
    mainLine_.append(trailing_);
    // The menu's entries come from content_ when they are asked for, so they match the state last
    // drawn. An empty row offers none.
    menu_ = std::make_unique<RowContextMenu>(
        *this, [this] { return item_ ? content_.menu : std::vector<ProjectNavigatorPresentation::MenuItem> {}; },
        [this](const std::string& action) { runMenuAction(action); });
    // Comes last because it draws into the widgets put together above. A null item returns at
    // once, since item_ is still null, and leaves the row undrawn and unconnected.
    setItem(std::move(item));
}

ProjectNavigatorRow::~ProjectNavigatorRow()
{
    // The store is held by reference and its signals may fire after this row is gone; cutting the
    // connections here comes before the members are destroyed.
    routesConnection_.disconnect();
    parametersConnection_.disconnect();
}

void ProjectNavigatorRow::setItem(std::shared_ptr<const ProjectNavigatorItem> item)
{
    // Compares the pointers and not the routes, so the same route from a newly loaded map counts
    // as another item. Null for an empty row ends here too.
    if (item == item_)
        return;
    // Must be read before item_ is replaced, because only the step from empty to showing connects
    // the signals.
    const bool wasShowing = item_ != nullptr;
    item_ = std::move(item);
    if (!item_) {
        // The widgets and content_ keep their last state. The next item is then compared with it,
        // and only what differs is drawn.
        routesConnection_.disconnect();
        parametersConnection_.disconnect();
        return;
    }
    // Connecting again for each new item would add a second connection, and every store signal
    // would then refresh the row twice.
    if (!wasShowing) {
        routesConnection_ = navigation_.routesChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorRow::refresh));
        parametersConnection_
            = navigation_.routeParametersChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorRow::refresh));
    }
    refresh();
}

Gtk::Entry* ProjectNavigatorRow::parameterField(const std::string& parameterID)
{
    // fields_ is filled while the editor exists and cleared when it closes, so a closed editor
    // gives null for every id.
    const auto found = fields_.find(parameterID);
    return found == fields_.end() ? nullptr : found->second;
}

void ProjectNavigatorRow::refresh()
{
    if (!item_)
        return;
    // The content is compared as a whole, but the editor is refreshed even when nothing in the
    // main line changed: its values, path and presets have their own comparisons.
    auto content = ProjectNavigatorPresentation::routeRow(navigation_, *item_);
    if (!hasDrawnMainLine_ || content != content_) {
        // The new content has to be in place first because drawMainLine() reads content_. The old
        // one goes along for comparison, except on the first draw, when there is nothing to
        // compare with.
        auto drawn = std::exchange(content_, std::move(content));
        drawMainLine(hasDrawnMainLine_ ? &drawn : nullptr);
        hasDrawnMainLine_ = true;
    }
    refreshEditor();
}

void ProjectNavigatorRow::drawMainLine(const ProjectNavigatorPresentation::RouteRow* drawn)
{
    // A list shows a reused row for one item after another: what is the same
    // for both (the icons above all) is left as it is.
    const auto changed = [&](auto field) { return !drawn || drawn->*field != content_.*field; };
    const auto style = [](Gtk::Widget& widget, const char* name, bool on) {
        if (on)
            widget.add_css_class(name);
        else
            widget.remove_css_class(name);
    };
    style(*this, "plivar-navigator-row-selected", content_.isSelected);

    using RouteRow = ProjectNavigatorPresentation::RouteRow;
    // A symbol without an icon name clears the image, so a reused row does not keep the icon of
    // the route before.
    if (changed(&RouteRow::symbol)) {
        if (const auto name = symbolicIconName(content_.symbol))
            icon_.set_from_icon_name(std::string(*name));
        else
            icon_.clear();
    }
    if (title_.get_text().raw() != content_.title)
        title_.set_text(content_.title);
    style(icon_, "dim-label", content_.isDimmed);
    style(title_, "dim-label", content_.isDimmed);
    caption_.set_visible(content_.caption.has_value());
    if (content_.caption && caption_.get_text().raw() != *content_.caption)
        caption_.set_text(*content_.caption);

    // The texts sit in the open button only for a route that opens.
    Gtk::Widget* home = content_.isOpenable ? static_cast<Gtk::Widget*>(&open_) : &mainLine_;
    // A widget can have only one parent, so the texts leave the old one before they enter the new
    // one. On the first draw they have no parent and go straight to their place; prepend() keeps
    // them left of the trailing button.
    if (text_.get_parent() != home) {
        if (text_.get_parent() == &open_)
            open_.unset_child();
        else if (text_.get_parent())
            mainLine_.remove(text_);
        if (content_.isOpenable)
            open_.set_child(text_);
        else
            mainLine_.prepend(text_);
    }
    open_.set_visible(content_.isOpenable);
    // The identifier sits on the open button while the route opens, and on the texts and the row
    // when it does not. The other widgets get an empty name, which also removes the one left by
    // the previous item.
    open_.set_name(content_.isOpenable ? content_.identifier : "");
    text_.set_name(content_.isOpenable ? "" : content_.identifier);
    set_name(content_.isOpenable ? "" : content_.identifier);

    using Trailing = ProjectNavigatorPresentation::RouteRow::Trailing;
    trailing_.set_visible(content_.trailing != Trailing::none);
    if (content_.trailing != Trailing::none) {
        if (changed(&RouteRow::trailingSymbol))
            if (const auto name = symbolicIconName(content_.trailingSymbol.value_or("")))
                trailing_.set_icon_name(std::string(*name));
        if (changed(&RouteRow::trailingTooltip))
            trailing_.set_tooltip_text(content_.trailingTooltip.value_or(""));
        // The success colour is for a pinned route's pin only; the button that toggles the
        // parameter editor is always dim.
        const bool pinned = content_.trailing == Trailing::pin && content_.isPinned;
        style(trailing_, "success", pinned);
        style(trailing_, "dim-label", !pinned);
    }
}

// Works in three steps: close or rebuild the editor if its existence or its parameters changed,
// copy the drafts into the fields, then redraw the resolved path and the presets if they differ
// from what is shown.
void ProjectNavigatorRow::refreshEditor()
{
    const bool open = content_.hasParameters && content_.isExpanded;
    if (!open) {
        // Removing the managed box destroys it with all it holds, so every pointer into it is
        // dropped in the same step. The drawn records go too, since they describe widgets that no
        // longer exist.
        if (editor_) {
            remove(*editor_);
            editor_ = resolvedArea_ = presetsArea_ = nullptr;
            fields_.clear();
            drawnResolved_.reset();
            drawnPresets_.reset();
        }
        return;
    }

    auto parameters = distinctParameters(*item_);
    // Only a change of parameters rebuilds the fields. A reused row whose next route has equal
    // parameters keeps its fields and gets the other route's values below.
    if (editor_ && parameters != parameters_) {
        remove(*editor_);
        editor_ = nullptr;
        fields_.clear();
    }
    if (!editor_) {
        parameters_ = std::move(parameters);
        // The new areas start empty, so the records of what was drawn must be empty as well;
        // otherwise an unchanged path or preset list would be skipped and never appear.
        drawnResolved_.reset();
        drawnPresets_.reset();
        editor_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        editor_->add_css_class("plivar-navigator-parameters");
        editor_->append(*Gtk::make_managed<Gtk::Separator>());
        editor_->append(label("Route Parameters", {"caption", "dim-label", "plivar-navigator-subheading"}));
        for (const auto& parameter : parameters_) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
            block->append(label(parameter.isOptional() ? parameter.name + " (optional)" : parameter.name,
                                {"caption", "plivar-navigator-parameter-name"}));
            auto* field = Gtk::make_managed<Gtk::Entry>();
            // As narrow as the sidebar is; the text scrolls within.
            field->set_width_chars(4);
            field->set_hexpand(true);
            field->add_css_class("monospace");
            field->add_css_class("plivar-navigator-parameter-field");
            field->set_placeholder_text(parameter.isCatchAll ? "segment/segment" : parameter.placeholder);
            // The draft is filed under the item shown at the time of the edit, while the parameter
            // is a copy fixed when the field was made. That holds because other parameters bring
            // new fields.
            field->signal_changed().connect([this, field, parameter] {
                navigation_.setParameterizedRouteDraft(field->get_text(), *item_, parameter);
            });
            // Return in a field does what the form is for, once every required
            // value is in: the route opens as "Open Resolved Route" would.
            field->signal_activate().connect([this] {
                if (!item_ || !callbacks_.onOpenResolvedItem)
                    return;
                if (const auto resolved = navigation_.resolvedParameterizedRoute(*item_))
                    callbacks_.onOpenResolvedItem(*item_, *resolved);
            });
            block->append(*field);
            editor_->append(*block);
            fields_[parameter.id] = field;
        }
        resolvedArea_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        presetsArea_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        editor_->append(*resolvedArea_);
        editor_->append(*presetsArea_);
        append(*editor_);
    }

    // Values typed here are already the store's; only a value set elsewhere
    // (a preset filled in) is written into its field.
    const auto& drafts = navigation_.parameterizedRouteDrafts();
    // Drafts are kept by item id and then by parameter id.
    const auto itemDrafts = drafts.find(item_->id);
    for (const auto& [id, field] : fields_) {
        // Stays empty when the store has no draft, which clears the text a reused row still has
        // from its previous route.
        std::string value;
        if (itemDrafts != drafts.end())
            if (const auto found = itemDrafts->second.find(id); found != itemDrafts->second.end())
                value = found->second;
        if (field->get_text().raw() != value)
            field->set_text(value);
    }

    const auto resolved = navigation_.resolvedParameterizedRoute(*item_);
    // The outer optional says whether anything was drawn, the inner one whether the route
    // resolved. A new editor for an unresolved route has an empty outer value, so the hint is
    // drawn; on the next refresh the outer value holds an empty inner one, which is equal, and the
    // hint stays.
    if (!drawnResolved_ || *drawnResolved_ != resolved) {
        drawnResolved_ = resolved;
        drawResolved(resolved);
    }
    const auto& byItem = navigation_.parameterizedRoutePresetsByItemID();
    const auto presets = byItem.find(item_->id);
    auto shown = presets == byItem.end() ? std::vector<ParameterizedRoutePreset> {} : presets->second;
    if (!drawnPresets_ || *drawnPresets_ != shown) {
        drawnPresets_ = shown;
        drawPresets(shown);
    }
}

// Replaces the whole area with either the hint or the path and its buttons. It is called only when
// the result changed, so a selection in the path survives other refreshes.
void ProjectNavigatorRow::drawResolved(const std::optional<std::string>& resolved)
{
    while (auto* child = resolvedArea_->get_first_child())
        resolvedArea_->remove(*child);
    if (!resolved) {
        auto& hint = label("Enter each required parameter to resolve this route.", {"caption", "dim-label"});
        hint.set_wrap(true);
        hint.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        resolvedArea_->append(hint);
        return;
    }
    auto& path = label(*resolved, {"caption", "dim-label", "monospace"});
    path.set_selectable(true);
    path.set_wrap(true);
    // A path is one long word: it breaks anywhere.
    path.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    resolvedArea_->append(path);
    // Side by side where both fit whole, else one under the other: at the
    // sidebar's usual width, sharing the line shortened the first caption
    // to "Open Res…".
    auto* buttons = Gtk::make_managed<Gtk::FlowBox>();
    buttons->set_selection_mode(Gtk::SelectionMode::NONE);
    buttons->set_max_children_per_line(2);
    buttons->set_column_spacing(8);
    buttons->set_row_spacing(6);
    const auto place = [buttons](Gtk::Button& button) {
        button.set_halign(Gtk::Align::START);
        buttons->append(button);
        // The box's own cell only holds the button; the button takes the focus.
        button.get_parent()->set_focusable(false);
    };
    // The path is a copy of the one in the label above. When the route resolves differently the
    // area is drawn again, so button and label keep matching.
    place(smallButton("Open Resolved Route", "arrow.right.circle.fill", true, [this, path = *resolved] {
        if (item_ && callbacks_.onOpenResolvedItem)
            callbacks_.onOpenResolvedItem(*item_, path);
    }));
    place(smallButton("Save Preset", "bookmark", false, [this] {
        if (item_)
            navigation_.saveParameterizedRoutePreset(*item_);
    }));
    resolvedArea_->append(*buttons);
}

void ProjectNavigatorRow::drawPresets(const std::vector<ParameterizedRoutePreset>& presets)
{
    // Emptying comes before the check for no presets, so deleting the last one also removes the
    // heading.
    while (auto* child = presetsArea_->get_first_child())
        presetsArea_->remove(*child);
    if (presets.empty())
        return;
    presetsArea_->append(label("Saved Presets", {"caption", "dim-label", "plivar-navigator-subheading"}));
    for (const auto& preset : presets) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->add_css_class("plivar-navigator-preset");
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        auto& title = label(preset.title, {"caption", "plivar-navigator-parameter-name"});
        title.set_ellipsize(Pango::EllipsizeMode::END);
        text->append(title);
        auto& path = label(preset.resolvedPath, {"caption", "dim-label", "monospace", "plivar-navigator-preset-path"});
        path.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        text->append(path);
        text->set_hexpand(true);
        line->append(*text);
        // Each handler keeps its own copy of the preset, because the reference from the loop is
        // long gone when the button is clicked.
        auto& fill = smallButton("Fill", {}, false, [this, preset] {
            if (item_)
                navigation_.applyParameterizedRoutePreset(preset, *item_);
        });
        auto& open = smallButton("Open", {}, true, [this, path = preset.resolvedPath] {
            if (item_ && callbacks_.onOpenResolvedItem)
                callbacks_.onOpenResolvedItem(*item_, path);
        });
        for (auto* button : {&fill, &open})
            button->set_valign(Gtk::Align::CENTER);
        line->append(fill);
        line->append(open);
        auto& trash = iconButton("trash", "Delete preset", true, [this, preset] {
            if (item_)
                navigation_.deleteParameterizedRoutePreset(preset, *item_);
        });
        trash.add_css_class("dim-label");
        line->append(trash);
        presetsArea_->append(*line);
    }
}

// The strings must match the action names in content_.menu; an unknown one does nothing. Pinning
// and opening take the same callbacks as the buttons.
void ProjectNavigatorRow::runMenuAction(const std::string& action)
{
    if (!item_)
        return;
    if (action == "open") {
        if (callbacks_.onOpenItem)
            callbacks_.onOpenItem(*item_);
    } else if (action == "pin") {
        if (callbacks_.onTogglePinned)
            callbacks_.onTogglePinned(*item_);
    } else if (action == "parameters") {
        navigation_.toggleParameterEditor(*item_);
    }
}

} // namespace plivar
