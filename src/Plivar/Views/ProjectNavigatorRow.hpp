#pragma once
// One route of the project navigator: the kind's icon, the title and a
// caption (why it cannot be opened, else its file), a pin button for routes
// that open, and for dynamic routes an editor for the values of their
// bracketed segments with the resolved path and the route's presets.
//
// The row draws what ProjectNavigatorPresentation::routeRow says and keeps
// nothing of its own: the open editor, the values and the presets are the
// navigation store's. It follows the store itself and updates in place, so
// a value being typed is never rebuilt under the caret; the main line's
// widgets are made once and only their texts, icons and styles change, and
// the context menu is built when it opens. A list reuses one row for other
// items (setItem); a row without an item does not follow the store. Opening
// and pinning go to the callbacks with the item shown; values and presets
// to the store.

#include "Plivar/Models/ProjectNavigatorManifest.hpp"
#include "Plivar/Services/ProjectNavigatorPresentation.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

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
        std::function<void(const ProjectNavigatorItem&)> onTogglePinned;
        std::function<void(const ProjectNavigatorItem&)> onOpenItem;
        std::function<void(const ProjectNavigatorItem&, const std::string& path)> onOpenResolvedItem;
    };

    ProjectNavigatorRow(NavigationStore& navigation, std::shared_ptr<const ProjectNavigatorItem> item,
                        Callbacks callbacks);
    ~ProjectNavigatorRow() override;

    // Shows another item; none leaves the row empty and no longer following
    // the store.
    void setItem(std::shared_ptr<const ProjectNavigatorItem> item);
    bool hasItem() const { return item_ != nullptr; }
    // The item shown; only while there is one.
    const ProjectNavigatorItem& item() const { return *item_; }
    // What the main line shows now.
    const ProjectNavigatorPresentation::RouteRow& content() const { return content_; }
    RowContextMenu& contextMenu() { return *menu_; }
    // The value field of a parameter while the editor is open.
    Gtk::Entry* parameterField(const std::string& parameterID);

private:
    void refresh();
    // `drawn` is what the line showed before, if anything.
    void drawMainLine(const ProjectNavigatorPresentation::RouteRow* drawn);
    void refreshEditor();
    void drawResolved(const std::optional<std::string>& resolved);
    void drawPresets(const std::vector<ParameterizedRoutePreset>& presets);
    void runMenuAction(const std::string& action);

    NavigationStore& navigation_;
    std::shared_ptr<const ProjectNavigatorItem> item_;
    Callbacks callbacks_;
    ProjectNavigatorPresentation::RouteRow content_;
    bool hasDrawnMainLine_ = false;
    std::unique_ptr<RowContextMenu> menu_;
    Gtk::Box mainLine_ {Gtk::Orientation::HORIZONTAL, 10};
    // In `open_` while the route opens, else straight in the main line.
    Gtk::Box text_ {Gtk::Orientation::VERTICAL, 2};
    Gtk::Box firstLine_ {Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Image icon_;
    Gtk::Label title_;
    Gtk::Label caption_;
    Gtk::Button open_;
    Gtk::Button trailing_;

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
