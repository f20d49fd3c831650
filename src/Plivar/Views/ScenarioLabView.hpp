#pragma once
// The scenario lab's sections, shown first in the project navigator's list:
// the manifest error, the current route's saved presets and its scenarios,
// or a note (ScenarioLabPresentation decides which). Saving, duplicating and
// deleting presets call the store; applying a scenario or a preset calls the
// host back.
//
// The view keeps nothing but what it drew last: it redraws when the store
// changes or the host passes another route, and only when the sections
// differ. Its rows hold no entries, so a redraw loses no typing. Connections
// end with the widget.

#include "Plivar/Services/ScenarioLabPresentation.hpp"

#include <gtkmm/box.h>
#include <gtkmm/listbox.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class ScenarioLabStore;

// One scenario: title, family badge, "Active" and "Applying" badges, a line
// of detail, a "Save preset" button and the apply button.
class ScenarioDefinitionRow : public Gtk::Box {
public:
    ScenarioDefinitionRow(const ScenarioLabPresentation::ScenarioRow& content, std::function<void()> onApply,
                          std::function<void()> onSavePreset);
};

// One saved preset: title, badges, route, and "Duplicate preset", "Delete
// preset" and "Open" buttons.
class SavedScenarioPresetRow : public Gtk::Box {
public:
    SavedScenarioPresetRow(const ScenarioLabPresentation::PresetRow& content, std::function<void()> onApply,
                           std::function<void()> onDuplicate, std::function<void()> onDelete);
};

class ScenarioLabView : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void(const ScenarioDefinition&)> onApplyScenario;
        std::function<void(const SavedScenarioPreset&)> onApplyPreset;
    };

    ScenarioLabView(ScenarioLabStore& store, Callbacks callbacks);

    void setRoutePath(const std::optional<std::string>& routePath);
    const std::optional<std::string>& routePath() const { return routePath_; }

    // What the view shows now.
    const std::vector<ScenarioLabPresentation::Section>& sections() const { return sections_; }

private:
    void redraw();
    void rebuildRows();
    void appendHeader(const std::string& text);
    void appendRow(Gtk::Widget& content);

    ScenarioLabStore& store_;
    Callbacks callbacks_;
    std::optional<std::string> routePath_;
    std::vector<ScenarioLabPresentation::Section> sections_;
    bool hasDrawn_ = false;
    Gtk::ListBox list_;
};

} // namespace plivar
