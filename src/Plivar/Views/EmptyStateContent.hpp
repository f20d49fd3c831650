#pragma once
// The content column while no project is open or being opened: a card,
// centred and at most 460 wide (narrower in a narrow column), that invites
// the user to open a local Next.js project, lists the five most recent
// project folders for reopening with one click, and ends with a short
// compatibility hint. Without recent projects the list and its heading are
// left out.
//
// It reads nothing itself: the owner passes the recent projects and calls
// `update` when they change. The buttons call the owner's actions once per
// press, on the main loop.

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <functional>
#include <string>
#include <vector>

namespace plivar {

class EmptyStateContent : public Gtk::Box {
public:
    struct Callbacks {
        std::function<void()> onOpenProject;
        std::function<void(const std::string& path)> onOpenRecentProject;
    };

    EmptyStateContent(const std::vector<std::string>& recentProjects, Callbacks callbacks);

    void update(const std::vector<std::string>& recentProjects);

    Gtk::Box& card() { return *card_; }
    Gtk::Button& openButton() { return *openButton_; }
    // One per row shown, in order.
    const std::vector<Gtk::Button*>& recentRowButtons() const { return recentRows_; }

private:
    void rebuildRecents();

    Callbacks callbacks_;
    std::vector<std::string> recentProjects_;
    Gtk::Box* card_ = nullptr;
    Gtk::Button* openButton_ = nullptr;
    Gtk::Box* recentSection_ = nullptr;
    std::vector<Gtk::Button*> recentRows_;
};

} // namespace plivar
