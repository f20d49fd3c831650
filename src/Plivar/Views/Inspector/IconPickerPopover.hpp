#pragma once
// The content of the icon section's popover: "Change Icon" with the library's
// badge, a search field, and the library's icon names, filtered as the user
// types (Services/Inspector/IconPickerModel). The element's current icon is
// marked "Current" and cannot be chosen; choosing any other name (a click,
// or Return in the search field for the first name listed) calls
// `onSelect` with it. The picker neither closes itself nor applies anything.
//
// A new picker starts loading: `start` runs the catalogue load in a task the
// picker owns, so closing (`stop`) or destroying it cancels the load, and a
// load that ends afterwards changes nothing. While loading it shows "Loading
// icon catalog…", after a failure "Icon catalog unavailable" with the
// message; the search field then has no effect.

#include "Plivar/Services/Inspector/IconPickerModel.hpp"
#include "Support/Async.hpp"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/stringlist.h>
#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plivar {

class IconPickerPopover : public Gtk::Box {
public:
    using SelectCallback = std::function<void(const std::string&)>;

    IconPickerPopover(IconProvider provider, std::string currentIconName, IconCatalogLoader loadCatalog,
                      SelectCallback onSelect);
    ~IconPickerPopover() override;

    // Loads the catalogue unless it is there already.
    void start();
    // Cancels a load under way.
    void stop();

    const IconPickerModel& model() const { return *model_; }
    Gtk::SearchEntry& searchEntry() { return search_; }
    // The names listed now, in order.
    std::vector<std::string> listedNames() const;
    // What choosing a listed name does; the current icon's name does nothing.
    void choose(const std::string& name);

private:
    void refresh();
    void activated(guint position);

    std::shared_ptr<IconPickerModel> model_;
    IconCatalogLoader loadCatalog_;
    SelectCallback onSelect_;
    TaskHandle loadTask_;

    Gtk::Box header_;
    Gtk::Label title_;
    Gtk::Label badge_;
    Gtk::SearchEntry search_;
    Gtk::Stack body_;
    Gtk::Box loadingBox_;
    Gtk::Spinner spinner_;
    Gtk::Label loadingLabel_;
    Gtk::Box errorBox_;
    Gtk::Label errorTitle_;
    Gtk::Label errorMessage_;
    Gtk::ScrolledWindow scroller_;
    Gtk::ListView list_;
    Glib::RefPtr<Gtk::StringList> names_;
    std::vector<std::string> listed_;
    sigc::connection modelChanged_;
};

} // namespace plivar
