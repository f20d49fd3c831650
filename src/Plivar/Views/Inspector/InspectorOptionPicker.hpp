#pragma once
// The menu picker of an inspector row: a drop-down listing choices by label
// that reports the chosen value.
//
// `showValue` sets what is shown without reporting it (seeding never
// writes). A value that is not among the choices (`inline-flex` in a display
// menu, an arbitrary `[3px]`) is listed after them as it is written, for as
// long as it is the value shown, so the menu never reads as empty while a
// class is in force. The user's pick is reported once through
// `signalValueChosen`; picking the entry already shown reports nothing.

#include "Plivar/Stores/Inspector/InspectorOptionChoice.hpp"

#include <gtkmm/dropdown.h>
#include <gtkmm/stringlist.h>
#include <sigc++/signal.h>

#include <optional>
#include <string>
#include <vector>

namespace plivar {

class InspectorOptionPicker : public Gtk::DropDown {
public:
    explicit InspectorOptionPicker(std::vector<InspectorOptionChoice> choices);

    // Shows the entry of `value` (the "Not Set" entry, value "", for none).
    void showValue(const std::optional<std::string>& value);
    // The value of the entry shown.
    std::string shownValue() const;

    const std::vector<InspectorOptionChoice>& choices() const { return choices_; }

    // Picks the entry of `value` as the user would (tests, keyboard paths).
    void choose(const std::string& value);

    sigc::signal<void(const std::string&)>& signalValueChosen() { return valueChosen_; }

private:
    void selectionChanged();
    void setOffListEntry(const std::optional<std::string>& value);

    std::vector<InspectorOptionChoice> choices_;
    Glib::RefPtr<Gtk::StringList> model_;
    std::optional<std::string> offList_; // the value listed after the choices, if any
    bool seeding_ = false;
    std::string lastValue_;
    sigc::signal<void(const std::string&)> valueChosen_;
};

} // namespace plivar
