/*
 * Turns the sections that ScenarioLabPresentation computes from the store and the current route
 * into rows of one list box. A store change or a new route leads to redraw(), which computes the
 * sections again and, when they differ from the last ones, has rebuildRows() throw every row away
 * and make new ones. Rows are built once from their content and never updated in place. Their
 * buttons carry the user's action out again, either to the store or through the host's callbacks.
 */
#include "Plivar/Views/ScenarioLabView.hpp"

#include "Plivar/Stores/ScenarioLabStore.hpp"
#include "Plivar/Views/ListRowWidgets.hpp"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listboxrow.h>

namespace plivar {

namespace {

using ListRowWidgets::iconButton;
using ListRowWidgets::label;

// Makes a button that is wired and enabled once, at construction: a later change of text or state
// arrives as a new button in a rebuilt row.
Gtk::Button& textButton(const std::string& text, bool sensitive, std::function<void()> action)
{
    auto* button = Gtk::make_managed<Gtk::Button>(text);
    // "Applying…" is wider than "Open": shortened rather than widening the sidebar.
    if (auto* caption = dynamic_cast<Gtk::Label*>(button->get_child()))
        caption->set_ellipsize(Pango::EllipsizeMode::END);
    // The caption may be cut short, so the tooltip carries the full text.
    button->set_tooltip_text(text);
    button->set_valign(Gtk::Align::CENTER);
    button->set_sensitive(sensitive);
    button->signal_clicked().connect(std::move(action));
    return *button;
}

// Title line: the title, then the badges in order.
Gtk::Box& titleLine(const std::string& title, const std::optional<std::string>& family, bool isActive,
                    bool isApplying)
{
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto& name = label(title, {"plivar-scenario-title"});
    name.set_ellipsize(Pango::EllipsizeMode::END);
    line->append(name);
    // The badges shorten too rather than widen the sidebar; their tooltips say them whole.
    if (family) {
        auto& badge = label(*family, {"plivar-scenario-badge", "dim-label"});
        badge.set_ellipsize(Pango::EllipsizeMode::END);
        badge.set_tooltip_text(*family);
        line->append(badge);
    }
    // Adds one state badge to the end of the line. The tone is a style class that sets its colour,
    // so the order of the calls below is the order on screen.
    const auto state = [&](const std::string& text, const char* tone) {
        auto& badge = label(text, {"plivar-scenario-state", tone});
        badge.set_ellipsize(Pango::EllipsizeMode::END);
        badge.set_tooltip_text(text);
        line->append(badge);
    };
    if (isActive)
        state("Active", "success");
    if (isApplying)
        state("Applying", "accent");
    // Runs after the last append so that the optional badges are centred along with the title.
    for (auto* child = line->get_first_child(); child; child = child->get_next_sibling())
        child->set_valign(Gtk::Align::CENTER);
    return *line;
}

// Takes the width that the row's text leaves over and packs the buttons against the right edge, so
// they line up from row to row whatever the length of the titles.
Gtk::Box& buttonsColumn()
{
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    buttons->set_valign(Gtk::Align::CENTER);
    buttons->set_hexpand(true);
    buttons->set_halign(Gtk::Align::END);
    return *buttons;
}

} // namespace

// Reads the content only while constructing and keeps no reference to it, so the caller may
// replace its sections afterwards. The two actions are moved into the buttons.
ScenarioDefinitionRow::ScenarioDefinitionRow(const ScenarioLabPresentation::ScenarioRow& content,
                                             std::function<void()> onApply, std::function<void()> onSavePreset)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
{
    add_css_class("plivar-scenario-row");
    set_valign(Gtk::Align::START);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    text->append(titleLine(content.scenario.title, content.familyLabel, content.isActive, content.isApplying));
    auto& detail = label(content.detail, {"caption"});
    detail.set_wrap(true);
    // WORD_CHAR breaks inside a word when it must, so a long unbroken name in the detail cannot
    // force the row wider.
    detail.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    detail.add_css_class(content.detailTone == ScenarioLabPresentation::DetailTone::error ? "error" : "dim-label");
    text->append(detail);
    append(*text);

    auto& buttons = buttonsColumn();
    // Saving and applying share one condition: while the scenario cannot be applied, it cannot be
    // saved as a preset either.
    buttons.append(iconButton("bookmark", "Save preset", content.canApply,
                              std::move(onSavePreset)));
    buttons.append(textButton(content.applyLabel, content.canApply, std::move(onApply)));
    append(buttons);
}

SavedScenarioPresetRow::SavedScenarioPresetRow(const ScenarioLabPresentation::PresetRow& content,
                                               std::function<void()> onApply, std::function<void()> onDuplicate,
                                               std::function<void()> onDelete)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10)
{
    add_css_class("plivar-scenario-row");
    set_valign(Gtk::Align::START);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    // A preset row passes no family, so its title line holds at most the two state badges.
    text->append(titleLine(content.preset.title, std::nullopt, content.isActive, content.isApplying));
    if (content.preset.routePath) {
        auto& path = label(*content.preset.routePath, {"caption", "dim-label"});
        // Cut in the middle, so both the start and the last part of the route stay readable.
        path.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        path.set_tooltip_text(*content.preset.routePath);
        text->append(path);
    }
    append(*text);

    auto& buttons = buttonsColumn();
    // One flag governs all three buttons, so a disabled preset can be neither duplicated, deleted
    // nor applied.
    buttons.append(iconButton("plus.square.on.square", "Duplicate preset",
                              content.isEnabled, std::move(onDuplicate)));
    buttons.append(iconButton("trash", "Delete preset", content.isEnabled,
                              std::move(onDelete)));
    buttons.append(textButton(content.applyLabel, content.isEnabled, std::move(onApply)));
    append(buttons);
}

ScenarioLabView::ScenarioLabView(ScenarioLabStore& store, Callbacks callbacks)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , store_(store)
    , callbacks_(std::move(callbacks))
{
    add_css_class("plivar-scenario-lab");
    list_.set_selection_mode(Gtk::SelectionMode::NONE);
    list_.add_css_class("navigation-sidebar");
    append(list_);
    store_.changed.connect(sigc::mem_fun(*this, &ScenarioLabView::redraw));
    redraw();
}

void ScenarioLabView::setRoutePath(const std::optional<std::string>& routePath)
{
    // Two absent routes compare equal as well, so a host may pass the route as often as it likes
    // without the sections being computed again.
    if (routePath == routePath_)
        return;
    routePath_ = routePath;
    redraw();
}

void ScenarioLabView::redraw()
{
    auto next = ScenarioLabPresentation::sections(store_, routePath_);
    // The first pass must go through even when there is nothing to show: sections_ starts empty,
    // so an empty first result would compare equal and rebuildRows() would never hide the list.
    if (hasDrawn_ && next == sections_)
        return;
    hasDrawn_ = true;
    // Stored before the rebuild, because rebuildRows() reads sections_ and not a parameter.
    sections_ = std::move(next);
    rebuildRows();
}

void ScenarioLabView::appendHeader(const std::string& text)
{
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    // The row itself answers neither click nor selection; only the buttons inside a row act.
    row->set_activatable(false);
    row->set_selectable(false);
    auto& header = label(text, {"heading", "plivar-scenario-header"});
    row->set_child(header);
    list_.append(*row);
}

void ScenarioLabView::appendRow(Gtk::Widget& content)
{
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_activatable(false);
    row->set_selectable(false);
    row->set_child(content);
    list_.append(*row);
}

void ScenarioLabView::rebuildRows()
{
    // Asks for the first child anew each time, since removing a row unlinks it and its sibling
    // pointer could not be followed afterwards.
    while (auto* child = list_.get_first_child())
        list_.remove(*child);
    using Kind = ScenarioLabPresentation::Section::Kind;
    for (const auto& section : sections_) {
        appendHeader(section.header);
        switch (section.kind) {
        case Kind::manifestError:
        case Kind::note: {
            auto& note = label(section.note, {"caption", "dim-label", "plivar-scenario-row"});
            note.set_wrap(true);
            // An error text can be selected, and so copied; an ordinary note cannot.
            note.set_selectable(section.kind == Kind::manifestError);
            appendRow(note);
            break;
        }
        case Kind::savedPresets:
            for (const auto& row : section.presets) {
                // The handlers capture this copy and not the loop's reference, which points into
                // sections_ and would dangle once the next redraw replaces them.
                const auto preset = row.preset;
                appendRow(*Gtk::make_managed<SavedScenarioPresetRow>(
                    row,
                    [this, preset] {
                        // A host may leave a callback unset, and calling an empty std::function
                        // would throw.
                        if (callbacks_.onApplyPreset)
                            callbacks_.onApplyPreset(preset);
                    },
                    [this, preset] { store_.duplicatePreset(preset); },
                    [this, preset] { store_.deletePreset(preset); }));
            }
            break;
        case Kind::scenarios:
            for (const auto& row : section.scenarios) {
                const auto scenario = row.scenario;
                appendRow(*Gtk::make_managed<ScenarioDefinitionRow>(
                    row,
                    [this, scenario] {
                        if (callbacks_.onApplyScenario)
                            callbacks_.onApplyScenario(scenario);
                    },
                    [this, scenario] { store_.savePreset(scenario); }));
            }
            break;
        }
    }
    // With no sections the list is hidden, so its styling takes no room above whatever the host
    // shows next.
    list_.set_visible(!sections_.empty());
}

} // namespace plivar
