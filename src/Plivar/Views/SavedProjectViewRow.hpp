#pragma once
// One bookmarked view of the project navigator: a bookmark symbol, the
// title and the location as stored. A click opens it; its context menu
// opens, renames, duplicates, moves and deletes it. While the store says the
// view is being renamed, the title becomes a framed field, focused with its
// text selected once it shows, whose every edit is the store's draft and
// whose Return commits the rename once; no other key is handled.
//
// The row keeps nothing of its own and follows the store itself: the field
// is made once per rename and never rebuilt while it is typed in.

#include "Plivar/Models/SavedProjectView.hpp"
#include "Plivar/Services/ProjectNavigatorPresentation.hpp"
#include "Plivar/Stores/NavigationStore.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>

namespace plivar {

class RowContextMenu;

class SavedProjectViewRow : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void()> onOpen;
        std::function<void()> onDuplicate;
        std::function<void()> onDelete;
    };

    SavedProjectViewRow(NavigationStore& navigation, SavedProjectView view, Callbacks callbacks);
    ~SavedProjectViewRow() override;

    const SavedProjectView& savedView() const { return view_; }
    // The same bookmark as the store holds it now (a new title or place).
    void setSavedView(const SavedProjectView& view);
    const ProjectNavigatorPresentation::SavedViewRow& content() const { return content_; }
    RowContextMenu& contextMenu() { return *menu_; }
    // The rename field while renaming.
    Gtk::Entry* renameField() { return field_; }
    // The button that opens the view while not renaming.
    Gtk::Button* openButton() { return open_; }

private:
    void refresh();
    void draw();
    void runMenuAction(const std::string& action);

    NavigationStore& navigation_;
    SavedProjectView view_;
    Callbacks callbacks_;
    ProjectNavigatorPresentation::SavedViewRow content_;
    bool hasDrawn_ = false;
    std::unique_ptr<RowContextMenu> menu_;
    Gtk::Button* open_ = nullptr;
    Gtk::Entry* field_ = nullptr;
    // The line drawn now (the button, or the content while renaming).
    Gtk::Widget* shown_ = nullptr;
    sigc::connection connection_;
};

} // namespace plivar
