/*
 * Builds the two settings cards once and afterwards only moves values between their controls and
 * the places that hold them. The constructor makes the controls, stores pointers to them in the
 * members, connects the triggers and then calls refresh(), which fills everything in. A user's
 * change goes straight to a store or to the preferences file. Since refresh() sets the same
 * properties that the change handlers watch, refreshing_ tells a value being shown from a value
 * being chosen. Colour options, swatch buttons and editor choices are matched by index throughout.
 */
#include "Plivar/Views/SettingsView.hpp"
#include "Plivar/Views/CairoShapes.hpp"

#include "Plivar/Services/WorkspaceSettings.hpp"
#include "Plivar/Stores/AppUpdateStore.hpp"
#include "Plivar/Stores/WindowUIStore.hpp"
#include "Plivar/Theme/SymbolIcons.hpp"

#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>

#include <cmath>
#include <string>
#include <vector>

namespace plivar {

namespace {

// labeledRow() and indentedRow() share these two widths: contents start at 130 + 16 = 146 px in
// both, so a change here moves them together.
constexpr int kLabelWidth = 130;
constexpr int kLabelSpacing = 16;
constexpr int kSwatchSize = 34;
constexpr double kSwatchRadius = 6;
constexpr int kCheckmarkSize = 12;

Gtk::Label& secondaryLabel(const std::string& text = {})
{
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("dim-label");
    // Aligns the text within the label's own area, which matters where the label is given more
    // width than its text needs, as in the title column.
    label->set_xalign(0);
    return *label;
}

// Secondary caption text that wraps within its row.
Gtk::Label& captionLabel(const std::string& text = {})
{
    auto& label = secondaryLabel(text);
    label.add_css_class("caption");
    label.set_wrap(true);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // Claims the row's free width, so the text wraps at the card's edge and not earlier.
    label.set_hexpand(true);
    return label;
}

// A header (title, description) above a card holding `rows`.
Gtk::Widget& section(const std::string& title, const std::string& description, const std::vector<Gtk::Widget*>& rows)
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    column->set_halign(Gtk::Align::FILL);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto* titleLabel = Gtk::make_managed<Gtk::Label>(title);
    titleLabel->add_css_class("title-3");
    titleLabel->set_xalign(0);
    header->append(*titleLabel);
    auto& descriptionLabel = secondaryLabel(description);
    descriptionLabel.add_css_class("plivar-settings-section-description");
    descriptionLabel.set_wrap(true);
    header->append(descriptionLabel);
    column->append(*header);

    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    card->add_css_class("plivar-settings-card");
    // Rows appear in the order of the vector, which holds plain pointers to managed widgets; the
    // card takes them over here.
    for (auto* row : rows)
        card->append(*row);
    column->append(*card);
    return *column;
}

// The title in a 130 px column, then the content.
Gtk::Widget* labeledRow(const std::string& title, Gtk::Widget& content)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, kLabelSpacing);
    auto& label = secondaryLabel(title);
    label.set_size_request(kLabelWidth, -1);
    label.set_valign(Gtk::Align::CENTER);
    row->append(label);
    // Expanding while aligned to the start gives the content the rest of the row but keeps the
    // control at its natural width on the left.
    content.set_hexpand(true);
    content.set_halign(Gtk::Align::START);
    content.set_valign(Gtk::Align::CENTER);
    row->append(content);
    return row;
}

// The content where a labeled row's content starts.
Gtk::Widget* indentedRow(Gtk::Widget& content)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    // The spacer stands for the title column plus its gap. The row's own spacing is 0, because any
    // spacing would be added to the 146 px and break the alignment with labeled rows.
    spacer->set_size_request(kLabelWidth + kLabelSpacing, 1);
    row->append(*spacer);
    content.set_hexpand(true);
    row->append(content);
    return row;
}

// A switch with its title before it, across the row.
Gtk::Widget& switchRow(const std::string& title, Gtk::Switch*& target)
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_hexpand(true);
    row->append(*label);
    // Fills in the caller's pointer, so handlers on the switch can be connected only after this
    // function has returned.
    target = Gtk::make_managed<Gtk::Switch>();
    target->set_valign(Gtk::Align::CENTER);
    row->append(*target);
    return *row;
}

// Names a control for assistive technology. The swatches hold no text at all, and the drop-down's
// title is a separate label that is not linked to it.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label)
{
    Glib::Value<Glib::ustring> value;
    // The value must be given its type before set() can store a string in it.
    value.init(Glib::Value<Glib::ustring>::value_type());
    value.set(label);
    widget.update_property(Gtk::Accessible::Property::LABEL, value);
}

} // namespace

SettingsView::SettingsView(WindowUIStore& windowUI, AppUpdateStore& updates, JsonPreferencesFile preferences)
    : windowUI_(windowUI)
    , updates_(updates)
    , preferences_(std::move(preferences))
{
    add_css_class("plivar-settings");
    // No sideways scrolling: the column has to fit the width, which is what makes the captions
    // wrap. Only the height may overflow.
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_hexpand(true);
    set_vexpand(true);

    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 24);
    column->set_margin(24);
    column->set_halign(Gtk::Align::FILL);
    column->set_valign(Gtk::Align::START);
    // Both sections must exist before the first refresh(), which dereferences the control pointers
    // without checking them.
    column->append(makeUpdatesSection());
    column->append(makeWorkspaceSection());
    set_child(*column);

    windowUI_.changed.connect(sigc::mem_fun(*this, &SettingsView::refresh));
    updates_.changed.connect(sigc::mem_fun(*this, &SettingsView::refresh));
    // The preferences file is not among the signals connected here, so values changed in it while
    // the view was hidden are picked up when it is shown again.
    signal_map().connect(sigc::mem_fun(*this, &SettingsView::refresh));
    // Until this call the labels are empty and the switches stand at their defaults.
    refresh();
}

Gtk::Widget& SettingsView::makeUpdatesSection()
{
    version_ = &secondaryLabel();

    checkForUpdates_ = Gtk::make_managed<Gtk::Button>("Check for Updates\u2026");
    checkForUpdates_->set_halign(Gtk::Align::START);
    checkForUpdates_->signal_clicked().connect([this] { updates_.checkForUpdates(); });

    auto* switches = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    switches->append(switchRow("Automatically check for updates", automaticChecks_));
    switches->append(switchRow("Automatically download updates", automaticDownloads_));
    // Watches the property and not a click, so it also runs when refresh() sets the switch. The
    // flag keeps such a change from being sent back to the store.
    automaticChecks_->property_active().signal_changed().connect([this] {
        if (!refreshing_)
            updates_.setAutomaticallyChecksForUpdates(automaticChecks_->get_active());
    });
    automaticDownloads_->property_active().signal_changed().connect([this] {
        if (!refreshing_)
            updates_.setAutomaticallyDownloadsUpdates(automaticDownloads_->get_active());
    });

    updateStatus_ = &captionLabel();

    return section("Updates",
                   "Check for new builds manually and control automatic update behavior when this build supports it.",
                   {
                       labeledRow("Current Version", *version_),
                       indentedRow(*checkForUpdates_),
                       indentedRow(*switches),
                       indentedRow(*updateStatus_),
                   });
}

Gtk::Widget& SettingsView::makeWorkspaceSection()
{
    // The labels are listed in the order of editorChoices, so a position in the drop-down is also
    // an index into that array. editorPicked() and refresh() both depend on this.
    std::vector<Glib::ustring> labels;
    for (const auto& choice : WorkspaceSettings::editorChoices)
        labels.emplace_back(std::string(choice.label));
    editorPicker_ = Gtk::make_managed<Gtk::DropDown>(labels);
    setAccessibleLabel(*editorPicker_, "External Editor");
    // Connected after the drop-down has its entries, so the selection it makes while being built
    // does not count as the user's pick.
    editorPicker_->property_selected().signal_changed().connect([this] { editorPicked(); });

    editorStatus_ = &captionLabel();

    auto& fullScreenNote
        = captionLabel("Only applies while Plivar is fullscreen. Windowed mode keeps the translucent system background.");

    // Must come before the next statement, since it is what sets statusBar_.
    auto& statusBarRow = switchRow("Show Status Bar", statusBar_);
    statusBar_->property_active().signal_changed().connect([this] {
        if (!refreshing_)
            windowUI_.setStatusBarVisible(statusBar_->get_active());
    });

    return section("Workspace",
                   "Tune editor behavior and fullscreen appearance without changing the default windowed look.",
                   {
                       labeledRow("External Editor", *editorPicker_),
                       indentedRow(*editorStatus_),
                       labeledRow("Full Screen UI Color", makeChromeColorPicker()),
                       indentedRow(fullScreenNote),
                       indentedRow(statusBarRow),
                   });
}

Gtk::Widget& SettingsView::makeChromeColorPicker()
{
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    // Each option gets the slot of its own index in colorButtons_, and refresh() and
    // chromeColorButton() find it again by that index.
    for (std::size_t index = 0; index < FullScreenChromeColor::allOptions.size(); ++index) {
        const auto option = FullScreenChromeColor::allOptions[index];
        const auto swatchColor = FullScreenChromeColor::color(option);

        auto* swatch = Gtk::make_managed<Gtk::DrawingArea>();
        swatch->set_content_width(kSwatchSize);
        swatch->set_content_height(kSwatchSize);
        // The colour is captured by value because drawing happens long after this loop has ended.
        swatch->set_draw_func([swatchColor](const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
            // A 1 px line is centred on its path, so the path is inset by half a pixel: it runs
            // from 0.5 to 33.5 in the 34 px swatch, and the outline covers the outermost pixels
            // exactly instead of being blurred or clipped.
            addRoundedRectangle(cr, 0.5, 0.5, kSwatchSize - 1, kSwatchSize - 1, kSwatchRadius);
            cr->set_source_rgb(swatchColor.red, swatchColor.green, swatchColor.blue);
            // Keeps the path, so the stroke below can outline the same shape.
            cr->fill_preserve();
            cr->set_source_rgba(1, 1, 1, 0.12);
            cr->set_line_width(1);
            cr->stroke();
        });

        auto* checkmark = Gtk::make_managed<Gtk::Image>();
        checkmark->set_from_icon_name(std::string(requiredSymbolicIconName("checkmark")));
        checkmark->set_pixel_size(kCheckmarkSize);
        checkmark->add_css_class("plivar-chrome-swatch-check");
        checkmark->set_halign(Gtk::Align::CENTER);
        checkmark->set_valign(Gtk::Align::CENTER);
        // The checkmark lies over the swatch but takes no pointer events, so the button beneath
        // stays the target.
        checkmark->set_can_target(false);

        auto* overlay = Gtk::make_managed<Gtk::Overlay>();
        overlay->set_child(*swatch);
        overlay->add_overlay(*checkmark);

        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("plivar-chrome-swatch");
        button->set_child(*overlay);
        setAccessibleLabel(*button, WorkspaceSettings::fullScreenChromeColorAccessibilityLabel(option));
        button->signal_clicked().connect([this, option] { chromeColorPicked(option); });

        // The checkmark is kept beside its button because refresh() changes both.
        colorButtons_[index] = { button, checkmark };
        row->append(*button);
    }
    return *row;
}

// Finds the button by the option's position. An option that is not in the list yields the first
// button, since a reference has to be returned.
Gtk::Button& SettingsView::chromeColorButton(FullScreenChromeColorOption option)
{
    for (std::size_t index = 0; index < FullScreenChromeColor::allOptions.size(); ++index) {
        if (FullScreenChromeColor::allOptions[index] == option)
            return *colorButtons_[index].button;
    }
    return *colorButtons_.front().button;
}

void SettingsView::editorPicked()
{
    // refresh() also moves the selection. Without this check, showing the stored editor would
    // write it again and start a second refresh from inside the first.
    if (refreshing_)
        return;
    const auto index = editorPicker_->get_selected();
    // With nothing selected, GTK reports the largest unsigned value as the position, so this one
    // bound covers that case too.
    if (index >= WorkspaceSettings::editorChoices.size())
        return;
    WorkspaceSettings::setEditorPreference(preferences_, WorkspaceSettings::editorChoices[index].preference);
    // The choice went to the preferences file and not to a store, so the view refreshes itself to
    // bring the editor's status line up to date.
    refresh();
}

// Needs no refreshing_ check: it runs on a button's click, and refresh() only restyles the
// buttons. The refresh here moves the mark from the old swatch to the new one.
void SettingsView::chromeColorPicked(FullScreenChromeColorOption option)
{
    WorkspaceSettings::setFullScreenChromeColorSelection(preferences_, option);
    refresh();
}

void SettingsView::refresh()
{
    // Property handlers run inside the setters below, so the flag has to be up before the first of
    // them and down only after the last. For example, when the picker stands at 0 and the stored
    // choice is 2, set_selected(2) calls editorPicked() at once, and it returns without writing.
    refreshing_ = true;

    version_->set_text(updates_.currentVersion());
    checkForUpdates_->set_sensitive(updates_.canCheckForUpdates());
    automaticChecks_->set_active(updates_.automaticallyChecksForUpdates());
    automaticDownloads_->set_active(updates_.automaticallyDownloadsUpdates());
    // Without a configured updater the two switches still show their values but cannot be changed.
    automaticChecks_->set_sensitive(updates_.isConfigured());
    automaticDownloads_->set_sensitive(updates_.isConfigured());
    updateStatus_->set_text(updates_.statusMessage());

    // Read once and used for both the picker and the status line, so the two describe the same
    // editor.
    const auto storedEditor = WorkspaceSettings::editorPreference(preferences_);
    editorPicker_->set_selected(static_cast<guint>(WorkspaceSettings::editorChoiceIndex(storedEditor)));
    editorStatus_->set_text(EditorLauncher::preferenceStatusMessage(storedEditor));

    const auto selection = WorkspaceSettings::fullScreenChromeColorSelection(preferences_);
    for (std::size_t index = 0; index < FullScreenChromeColor::allOptions.size(); ++index) {
        // One comparison decides both the style class and the checkmark, so they cannot disagree.
        // Unselected swatches are reset as well, which is what clears the previous choice.
        const bool selected = FullScreenChromeColor::allOptions[index] == selection;
        auto& [button, checkmark] = colorButtons_[index];
        if (selected)
            button->add_css_class("selected");
        else
            button->remove_css_class("selected");
        checkmark->set_visible(selected);
    }

    statusBar_->set_active(windowUI_.isStatusBarVisible());

    refreshing_ = false;
}

} // namespace plivar
