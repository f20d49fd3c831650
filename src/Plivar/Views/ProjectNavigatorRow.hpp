#pragma once
// One route of the project navigator: the kind's icon, the title and a
// caption (why it cannot be opened, else its file), a pin button for routes
// that open, and for dynamic routes an editor for the values of their
// bracketed segments with the resolved path and the route's presets.
//
// The row draws what ProjectNavigatorPresentation::routeRow says and keeps
// nothing of its own: the open editor, the values and the presets are the
// navigation store's. It follows the store itself and updates in place, so
// a value being typed is never rebuilt under the caret; the main line is
// redrawn only when its content changes. Opening and pinning go to the
// callbacks; values and presets to the store.

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Services/ProjectNavigatorPresentation.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plivar {

class RowContextMenu;

class ProjectNavigatorRow : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void()> onTogglePinned;
        std::function<void()> onOpenItem;
        std::function<void(const std::string& path)> onOpenResolvedItem;
    };

    ProjectNavigatorRow(NavigationStore& navigation, ProjectNavigatorItem item, Callbacks callbacks);
    ~ProjectNavigatorRow() override;

    const ProjectNavigatorItem& item() const { return item_; }
    // What the main line shows now.
    const ProjectNavigatorPresentation::RouteRow& content() const { return content_; }
    RowContextMenu& contextMenu() { return *menu_; }
    // The value field of a parameter while the editor is open.
    Gtk::Entry* parameterField(const std::string& parameterID);

private:
    void refresh();
    void drawMainLine();
    void refreshEditor();
    void drawResolved(const std::optional<std::string>& resolved);
    void drawPresets(const std::vector<ParameterizedRoutePreset>& presets);
    void runMenuAction(const std::string& action);

    NavigationStore& navigation_;
    ProjectNavigatorItem item_;
    Callbacks callbacks_;
    ProjectNavigatorPresentation::RouteRow content_;
    bool hasDrawnMainLine_ = false;
    std::unique_ptr<RowContextMenu> menu_;
    Gtk::Box mainLine_ {Gtk::Orientation::HORIZONTAL, 10};

    // The editor, present while it is open.
    Gtk::Box* editor_ = nullptr;
    Gtk::Box* resolvedArea_ = nullptr;
    Gtk::Box* presetsArea_ = nullptr;
    std::vector<NavigationStore::DynamicRouteParameter> parameters_;
    std::map<std::string, Gtk::Entry*> fields_;
    std::optional<std::optional<std::string>> drawnResolved_;
    std::optional<std::vector<ParameterizedRoutePreset>> drawnPresets_;

    sigc::connection routesConnection_;
    sigc::connection parametersConnection_;
};

} // namespace plivar
