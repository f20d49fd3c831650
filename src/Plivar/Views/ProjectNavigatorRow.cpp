#include "Plivar/Views/ProjectNavigatorRow.hpp"

#include "Plivar/Views/ListRowWidgets.hpp"
#include "Plivar/Views/RowContextMenu.hpp"

#include <gtkmm/button.h>
#include <gtkmm/separator.h>

#include <algorithm>

namespace plivar {

namespace {

using ListRowWidgets::iconButton;
using ListRowWidgets::label;
using ListRowWidgets::symbolImage;

Gtk::Button& smallButton(const std::string& text, std::string_view symbol, bool prominent,
                         std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>();
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    if (!symbol.empty())
        content->append(symbolImage(symbol, 12));
    content->append(*Gtk::make_managed<Gtk::Label>(text));
    button->set_child(*content);
    button->add_css_class("plivar-navigator-small-button");
    if (prominent)
        button->add_css_class("suggested-action");
    button->signal_clicked().connect(std::move(action));
    return *button;
}

// A route template may name one bracketed token twice; both share one
// value, so the editor shows one field for it.
std::vector<NavigationStore::DynamicRouteParameter> distinctParameters(const ProjectNavigatorItem& item)
{
    std::vector<NavigationStore::DynamicRouteParameter> distinct;
    for (auto& parameter : NavigationStore::dynamicRouteParameters(item))
        if (std::none_of(distinct.begin(), distinct.end(), [&](const auto& seen) { return seen.id == parameter.id; }))
            distinct.push_back(std::move(parameter));
    return distinct;
}

} // namespace

ProjectNavigatorRow::ProjectNavigatorRow(NavigationStore& navigation, ProjectNavigatorItem item, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 8)
    , navigation_(navigation)
    , item_(std::move(item))
    , callbacks_(std::move(callbacks))
{
    add_css_class("plivar-navigator-row");
    append(mainLine_);
    menu_ = std::make_unique<RowContextMenu>(*this, [this](const std::string& action) { runMenuAction(action); });
    routesConnection_ = navigation_.routesChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorRow::refresh));
    parametersConnection_
        = navigation_.routeParametersChanged.connect(sigc::mem_fun(*this, &ProjectNavigatorRow::refresh));
    refresh();
}

ProjectNavigatorRow::~ProjectNavigatorRow()
{
    routesConnection_.disconnect();
    parametersConnection_.disconnect();
}

Gtk::Entry* ProjectNavigatorRow::parameterField(const std::string& parameterID)
{
    const auto found = fields_.find(parameterID);
    return found == fields_.end() ? nullptr : found->second;
}

void ProjectNavigatorRow::refresh()
{
    auto content = ProjectNavigatorPresentation::routeRow(navigation_, item_);
    if (!hasDrawnMainLine_ || content != content_) {
        content_ = std::move(content);
        hasDrawnMainLine_ = true;
        drawMainLine();
    }
    refreshEditor();
}

void ProjectNavigatorRow::drawMainLine()
{
    while (auto* child = mainLine_.get_first_child())
        mainLine_.remove(*child);
    if (content_.isSelected)
        add_css_class("plivar-navigator-row-selected");
    else
        remove_css_class("plivar-navigator-row-selected");
    menu_->setItems(content_.menu);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    auto* first = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& icon = symbolImage(content_.symbol);
    icon.set_size_request(14, -1);
    auto& title = label(content_.title, {});
    title.set_ellipsize(Pango::EllipsizeMode::END);
    if (content_.isDimmed) {
        icon.add_css_class("dim-label");
        title.add_css_class("dim-label");
    }
    first->append(icon);
    first->append(title);
    text->append(*first);
    if (content_.caption) {
        auto& caption = label(*content_.caption, {"caption", "dim-label", "plivar-navigator-caption"});
        caption.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        text->append(caption);
    }
    text->set_hexpand(true);

    if (content_.isOpenable) {
        auto* open = Gtk::make_managed<Gtk::Button>();
        open->add_css_class("flat");
        open->add_css_class("plivar-navigator-row-button");
        open->set_child(*text);
        open->set_hexpand(true);
        open->set_name(content_.identifier);
        open->signal_clicked().connect([this] {
            if (callbacks_.onOpenItem)
                callbacks_.onOpenItem();
        });
        mainLine_.append(*open);
        set_name("");
    } else {
        text->set_name(content_.identifier);
        mainLine_.append(*text);
        set_name(content_.identifier);
    }

    using Trailing = ProjectNavigatorPresentation::RouteRow::Trailing;
    if (content_.trailing == Trailing::pin) {
        auto& pin = iconButton(*content_.trailingSymbol, *content_.trailingTooltip, true, [this] {
            if (callbacks_.onTogglePinned)
                callbacks_.onTogglePinned();
        });
        pin.add_css_class(content_.isPinned ? "success" : "dim-label");
        mainLine_.append(pin);
    } else if (content_.trailing == Trailing::parameters) {
        auto& toggle = iconButton(*content_.trailingSymbol, *content_.trailingTooltip, true,
                                  [this] { navigation_.toggleParameterEditor(item_); });
        toggle.add_css_class("dim-label");
        mainLine_.append(toggle);
    }
}

void ProjectNavigatorRow::refreshEditor()
{
    const bool open = content_.hasParameters && content_.isExpanded;
    if (!open) {
        if (editor_) {
            remove(*editor_);
            editor_ = resolvedArea_ = presetsArea_ = nullptr;
            fields_.clear();
            drawnResolved_.reset();
            drawnPresets_.reset();
        }
        return;
    }

    auto parameters = distinctParameters(item_);
    if (editor_ && parameters != parameters_) {
        remove(*editor_);
        editor_ = nullptr;
        fields_.clear();
    }
    if (!editor_) {
        parameters_ = std::move(parameters);
        drawnResolved_.reset();
        drawnPresets_.reset();
        editor_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        editor_->add_css_class("plivar-navigator-parameters");
        editor_->append(*Gtk::make_managed<Gtk::Separator>());
        editor_->append(label("Route Parameters", {"caption", "dim-label", "plivar-navigator-subheading"}));
        for (const auto& parameter : parameters_) {
            auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
            block->append(label(parameter.name, {"caption", "plivar-navigator-parameter-name"}));
            auto* field = Gtk::make_managed<Gtk::Entry>();
            field->add_css_class("monospace");
            field->add_css_class("plivar-navigator-parameter-field");
            field->set_placeholder_text(parameter.isCatchAll ? "segment/segment" : parameter.placeholder);
            field->signal_changed().connect([this, field, parameter] {
                navigation_.setParameterizedRouteDraft(field->get_text(), item_, parameter);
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
    const auto itemDrafts = drafts.find(item_.id);
    for (const auto& [id, field] : fields_) {
        std::string value;
        if (itemDrafts != drafts.end())
            if (const auto found = itemDrafts->second.find(id); found != itemDrafts->second.end())
                value = found->second;
        if (field->get_text().raw() != value)
            field->set_text(value);
    }

    const auto resolved = navigation_.resolvedParameterizedRoute(item_);
    if (!drawnResolved_ || *drawnResolved_ != resolved) {
        drawnResolved_ = resolved;
        drawResolved(resolved);
    }
    const auto& byItem = navigation_.parameterizedRoutePresetsByItemID();
    const auto presets = byItem.find(item_.id);
    auto shown = presets == byItem.end() ? std::vector<ParameterizedRoutePreset> {} : presets->second;
    if (!drawnPresets_ || *drawnPresets_ != shown) {
        drawnPresets_ = shown;
        drawPresets(shown);
    }
}

void ProjectNavigatorRow::drawResolved(const std::optional<std::string>& resolved)
{
    while (auto* child = resolvedArea_->get_first_child())
        resolvedArea_->remove(*child);
    if (!resolved) {
        auto& hint = label("Enter each required parameter to resolve this route.", {"caption", "dim-label"});
        hint.set_wrap(true);
        resolvedArea_->append(hint);
        return;
    }
    auto& path = label(*resolved, {"caption", "dim-label", "monospace"});
    path.set_selectable(true);
    path.set_wrap(true);
    resolvedArea_->append(path);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->append(smallButton("Open Resolved Route", "arrow.right.circle.fill", true, [this, path = *resolved] {
        if (callbacks_.onOpenResolvedItem)
            callbacks_.onOpenResolvedItem(path);
    }));
    buttons->append(smallButton("Save Preset", "bookmark", false,
                                [this] { navigation_.saveParameterizedRoutePreset(item_); }));
    resolvedArea_->append(*buttons);
}

void ProjectNavigatorRow::drawPresets(const std::vector<ParameterizedRoutePreset>& presets)
{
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
        auto& fill = smallButton("Fill", {}, false, [this, preset] { navigation_.applyParameterizedRoutePreset(preset, item_); });
        auto& open = smallButton("Open", {}, true, [this, path = preset.resolvedPath] {
            if (callbacks_.onOpenResolvedItem)
                callbacks_.onOpenResolvedItem(path);
        });
        for (auto* button : {&fill, &open})
            button->set_valign(Gtk::Align::CENTER);
        line->append(fill);
        line->append(open);
        auto& trash = iconButton("trash", "Delete preset", true,
                                 [this, preset] { navigation_.deleteParameterizedRoutePreset(preset, item_); });
        trash.add_css_class("dim-label");
        line->append(trash);
        presetsArea_->append(*line);
    }
}

void ProjectNavigatorRow::runMenuAction(const std::string& action)
{
    if (action == "open") {
        if (callbacks_.onOpenItem)
            callbacks_.onOpenItem();
    } else if (action == "pin") {
        if (callbacks_.onTogglePinned)
            callbacks_.onTogglePinned();
    } else if (action == "parameters") {
        navigation_.toggleParameterEditor(item_);
    }
}

} // namespace plivar
