#pragma once
// The inspector section "Image": how the selected element's image is bound in
// source ("Current Asset", "Binding") and, when the engine can rewrite it,
// "Change Image…", which opens the system file chooser in the project folder
// for image files. A file inside the project goes to the root object as a
// project-relative path (Services/Inspector/ImageEditingSectionModel); a
// file outside it, a cancelled chooser or a missing project folder end the
// action silently. When the image cannot be rewritten and the engine said
// why, the reason is shown instead of the button.
//
// The panel creates the section anew for every target, so it keeps no state
// but the open chooser, which it closes when it goes: a choice made after
// that never reaches the root object.

#include "Plivar/Models/ImageEditTarget.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include <gtkmm/button.h>
#include <gtkmm/filechoosernative.h>
#include <sigc++/connection.h>

#include <optional>
#include <string>

namespace plivar {

class InspectorEditing;

class ImageEditingSection : public InspectorSection {
public:
    ImageEditingSection(ImageEditTarget imageTarget, std::optional<std::string> projectDir, InspectorEditing& editing);
    ~ImageEditingSection() override;

    // Whether the file chooser is open.
    bool isChoosing() const { return static_cast<bool>(chooser_); }
    // What the chooser's answer does: a path inside the project is swapped in.
    void finishChoosing(const std::optional<std::string>& chosenPath);

private:
    void changeImage();
    void closeChooser();

    ImageEditTarget imageTarget_;
    std::optional<std::string> projectDir_;
    InspectorEditing& editing_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::connection chooserResponse_;
};

} // namespace plivar
