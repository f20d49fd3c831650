/*
 * Builds the image rows from the model's layout and runs the file chooser behind the change
 * button. A click opens a native chooser and keeps it in chooser_; its response handler reads the
 * path, closes the chooser and passes the path to finishChoosing, which asks the editing object
 * for the swap. chooser_ is also the flag for an open dialog, so every way of ending goes through
 * closeChooser.
 */
#include "Plivar/Views/Inspector/ImageEditingSection.hpp"

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Services/Inspector/ImageEditingSectionModel.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"

#include <giomm/file.h>
#include <gtkmm/dialog.h>
#include <gtkmm/filefilter.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

namespace plivar {

namespace M = ImageEditingSectionModel;

namespace {

// A caption-sized, monospaced value for an information row.
Gtk::Label* codeValue(const std::string& text, Pango::EllipsizeMode ellipsize)
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("caption");
    label->add_css_class("monospace");
    label->set_single_line_mode(true);
    label->set_ellipsize(ellipsize);
    label->set_xalign(1);
    return label;
}

} // namespace

ImageEditingSection::ImageEditingSection(ImageEditTarget imageTarget, std::optional<std::string> projectDir,
                                         InspectorEditing& editing)
    : InspectorSection(std::string(M::sectionTitle))
    , imageTarget_(std::move(imageTarget))
    , projectDir_(std::move(projectDir))
    , editing_(editing)
{
    set_name("plivar.inspector.image");
    const M::Layout layout = M::layout(imageTarget_);
    // The asset is shortened in the middle so that both its start and its end stay readable; the
    // binding loses its end.
    if (layout.currentAsset)
        appendRow(*inspectorRow("Current Asset", *codeValue(*layout.currentAsset, Pango::EllipsizeMode::MIDDLE)));
    if (layout.binding)
        appendRow(*inspectorRow("Binding", *codeValue(*layout.binding, Pango::EllipsizeMode::END)));
    if (layout.showsChangeButton) {
        auto* button = Gtk::make_managed<Gtk::Button>(std::string(M::changeButtonTitle));
        button->add_css_class("suggested-action");
        button->set_name("plivar.inspector.image.change");
        button->set_halign(Gtk::Align::START);
        button->signal_clicked().connect(sigc::mem_fun(*this, &ImageEditingSection::changeImage));
        appendRow(*button);
    } else if (layout.notice) {
        appendRow(*Gtk::make_managed<EditorCapabilityNotice>(*layout.notice));
    }
}

ImageEditingSection::~ImageEditingSection()
{
    closeChooser();
}

void ImageEditingSection::changeImage()
{
    // A second click while the chooser is open does nothing, so there is at most one per section.
    if (!projectDir_ || chooser_)
        return;
    // Null while the section is not inside a window; the chooser then opens without a parent.
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    chooser_ = Gtk::FileChooserNative::create("Change Image", Gtk::FileChooser::Action::OPEN, "_Open", "_Cancel");
    if (window)
        chooser_->set_transient_for(*window);
    chooser_->set_modal(true);
    chooser_->set_select_multiple(false);
    try {
        chooser_->set_current_folder(Gio::File::create_for_path(*projectDir_));
    } catch (const Glib::Error&) {
        // A folder the chooser cannot open: it starts where it likes.
    }
    auto filter = Gtk::FileFilter::create();
    filter->set_name("Images");
    for (const auto& type : M::supportedImageContentTypes())
        filter->add_mime_type(type);
    // Adding the filter offers it in the dialog; setting it as well makes it the active one from
    // the start.
    chooser_->add_filter(filter);
    chooser_->set_filter(filter);

    // The connection is kept so that closeChooser can cut it, since the handler captures this.
    chooserResponse_ = chooser_->signal_response().connect([this](int response) {
        // Closing disconnects this very handler; touch only locals after it.
        ImageEditingSection* self = this;
        // Stays empty for any answer other than accept, which finishChoosing treats as a cancel.
        std::optional<std::string> chosen;
        if (response == static_cast<int>(Gtk::ResponseType::ACCEPT)) {
            if (auto file = chooser_->get_file())
                chosen = file->get_path();
        }
        // The path had to be read before this call, which resets chooser_. With the chooser gone
        // first, isChoosing is already false when the swap runs.
        self->closeChooser();
        self->finishChoosing(chosen);
    });
    chooser_->show();
}

void ImageEditingSection::finishChoosing(const std::optional<std::string>& chosenPath)
{
    // The path is empty, though present, for a file without a local path, for instance on some
    // network mounts.
    if (!chosenPath || chosenPath->empty())
        return;
    // No value means the path cannot be expressed relative to the project, and nothing is swapped.
    if (auto relative = M::projectRelativeImagePath(projectDir_, *chosenPath))
        editing_.swapSelectedImage(*relative);
}

void ImageEditingSection::closeChooser()
{
    // Disconnecting first ensures that destroying the dialog cannot run the response handler.
    chooserResponse_.disconnect();
    // The exchange clears the member before the dialog is destroyed, so a repeated call, such as
    // the destructor's, finds nothing to do. The local reference keeps the object alive through
    // the call.
    if (auto chooser = std::exchange(chooser_, nullptr))
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser->gobj()));
}

} // namespace plivar
