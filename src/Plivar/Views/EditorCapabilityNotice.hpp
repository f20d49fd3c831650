#pragma once
// The boxed notice the inspector shows where it cannot simply edit what it
// shows (see Theme/EditorCapabilityMessage): a rounded box tinted with the
// tone's colour, the title in the caption font, semibold, in that colour with
// the tone's symbol at the trailing edge of the same row, and below it, when
// there is a detail that is not empty, the explanation in the caption font
// in the dimmed foreground colour, wrapped over as many lines as it needs.
//
// The tone shows as one CSS class on the box (`linked`, `read-only`,
// `unsupported`) beside `plivar-capability-notice`; the three tones differ in
// icon and colour only. The widget holds no state and takes no input.

#include "Plivar/Theme/EditorCapabilityMessage.hpp"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace plivar {

class EditorCapabilityNotice : public Gtk::Box {
public:
    explicit EditorCapabilityNotice(EditorCapabilityMessage message);

    const EditorCapabilityMessage& message() const { return message_; }

private:
    EditorCapabilityMessage message_;
};

} // namespace plivar
