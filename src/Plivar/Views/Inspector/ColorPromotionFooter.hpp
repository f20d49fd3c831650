#pragma once
// The message and buttons a colour editor shows for promotion to a shared
// design token (rules: Services/Inspector/ColorPromotion):
//
// - `ColorPromotionMessage`: "Edit Shared Token updates the shared `name`
//   token instead of writing a local class override." (the name in a
//   monospaced face), wrapped over as many lines as it needs; hidden
//   without a token.
// - `ColorPromotionFooter`: "Cancel", then "Edit Shared Token" (only with a
//   token) and "Save" (no token) or "Apply Locally" (token). Both writing
//   buttons are disabled without a pending change and carry the identifiers
//   "plivar.inspector.promote.system." / ".local." and the property id.
//
// Both only show; the editor connects the footer's signals.

#include "Plivar/Models/DesignSystemManifest.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <sigc++/signal.h>

#include <optional>
#include <string_view>

namespace plivar {

class ColorPromotionMessage : public Gtk::Label {
public:
    ColorPromotionMessage();
    void show(const std::optional<DesignToken>& token);
};

class ColorPromotionFooter : public Gtk::Box {
public:
    explicit ColorPromotionFooter(std::string_view propertyID);

    void update(bool hasToken, bool hasPendingChange);

    Gtk::Button& cancelButton() { return cancel_; }
    Gtk::Button& promoteButton() { return promote_; }
    Gtk::Button& localButton() { return local_; }

    sigc::signal<void()>& signalCancel() { return cancelled_; }
    sigc::signal<void()>& signalPromote() { return promoted_; }
    sigc::signal<void()>& signalSaveLocally() { return savedLocally_; }

private:
    Gtk::Button cancel_;
    Gtk::Button promote_;
    Gtk::Button local_;
    sigc::signal<void()> cancelled_;
    sigc::signal<void()> promoted_;
    sigc::signal<void()> savedLocally_;
};

} // namespace plivar
