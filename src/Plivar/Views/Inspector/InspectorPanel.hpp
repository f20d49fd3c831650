#pragma once
// The inspector column. For the selected element it stacks, top to bottom:
// the edit-scope bar, the "Selection" header, the promotion card, the icon
// and image sections and the class sections (layout, spacing, sizing,
// typography, colours, borders, effects, visibility, raw classes), or, with
// nothing selected, "Select an element to inspect".
//
// What is shown is worked out by `InspectorPanelModel` from the selection
// store and its inspector store's displayed snapshot; while a new
// selection's data loads the new element shows in the layout its data will
// give it, and, when the load lasts, dimmed by a shield laid over the form
// that takes the pointer (the form itself stays as it is, so the switch
// costs no restyle of its sections, and edits are refused meanwhile; a
// click before the shield comes, which opens a menu, is not lost).
// Sections the element tree foretells stand in place, inert, until their
// answers replace them. The panel refreshes once per main-loop turn after either
// store announces a change (never inside a section's own signal handler),
// keeps every section it can across refreshes and feeds it the new inputs,
// and rebuilds the promotion, icon and image sections only when their
// inputs change. The class sections are built and mapped once, while
// nothing is selected yet (once the panel is first on screen and the main
// loop is idle, without a frame showing them), and kept for the panel's
// life, hidden when there is nothing to show in them.
//
// Every edit leaves through `InspectorEditing`, except the switch of the
// durable edit scope, which the panel asks of the selection store. A
// section's token list is applied as one class string, and not at all when
// it equals the current list.
//
// The stores and `editing` must outlive the panel.

#include "Plivar/Interfaces/InspectorEditing.hpp"
#include "Plivar/Stores/Inspector/InspectorPanelModel.hpp"
#include "Plivar/Views/Inspector/InspectorSectionFactories.hpp"
#include "Plivar/Views/OwnFocusScrolling.hpp"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <sigc++/connection.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace plivar {

class EditPromotionSection;
class InspectorHeader;
class SelectionScopeBar;
class SelectionStore;

class InspectorPanel : public Gtk::Box {
public:
    InspectorPanel(SelectionStore& selection, InspectorEditing& editing,
        InspectorSectionFactories factories = defaultInspectorSectionFactories());
    ~InspectorPanel() override;

    // Inputs the main window keeps current.
    void setSelectedNode(std::optional<DomTreeNode> node);
    void setDesignSystemManifest(std::optional<DesignSystemManifest> manifest);
    void setProjectDir(std::optional<std::string> projectDir);

    // Brings the widgets up to date now instead of on the next loop turn.
    void refreshNow();

    const InspectorPanelModel& model() const { return model_; }
    const InspectorPanelPresentation& shown() const { return shown_; }
    // False while the form shows an element whose data is still loading:
    // the form then writes no edit. It still takes the pointer (a menu
    // opened at once is not lost) until it is dimmed, once the load has
    // lasted `loadingDimDelayMs`.
    bool isFormEnabled() const { return !shown_.formDisabled; }
    bool isLoadingDimmed() const { return loadingShield_.get_visible(); }
    // Most loads end sooner: dimming at once would draw a frame of the whole
    // column, translucent over the old element, while the answers wait
    // behind it, only to draw the column again a moment later. Read when a
    // load starts.
    unsigned loadingDimDelayMs = 100;

    // After each refresh that changed what is shown.
    sigc::signal<void(const InspectorPanelPresentation&)> rendered;

    // The widgets, for tests and automation.
    Gtk::Widget& emptyState() { return emptyState_; }
    Gtk::Box& form() { return form_; }
    SelectionScopeBar* scopeBar() { return scopeBar_; }
    InspectorHeader* header() { return header_; }
    EditPromotionSection* promotionSection() { return promotionSection_; }
    InspectorClassSection* classSection(InspectorClassSectionKind kind)
    {
        return classSections_[static_cast<std::size_t>(kind)];
    }

private:
    void scheduleRefresh();
    void render(const InspectorPanelPresentation& presentation);
    void setFormEnabled(bool enabled);
    void renderScopeBar(const InspectorPanelPresentation& presentation);
    void renderPromotion(const InspectorPanelPresentation& presentation);
    void renderAssets(const InspectorPanelPresentation& presentation);
    void renderClassNotice(const InspectorPanelPresentation& presentation);
    void renderClassSections(const InspectorPanelPresentation& presentation);
    // Builds the sections not built yet; `buildNextClassSection` one of
    // them, answering whether any is left to build.
    void buildClassSections();
    bool buildNextClassSection();
    void mapClassSectionsOnce();
    void clearForm();
    // `rawTokens`: the list is of `classes.raw` (the raw-classes section), not
    // of the property sections' `raw()`.
    void applyClassTokens(const std::vector<std::string>& tokens, bool rawTokens);
    // Seeds every class section from `sectionContext_`.
    void seedClassSections();
    // The class string `tokens` make for the element the form shows, when
    // the form may edit it and it is still the one selected.
    std::optional<std::string> classNameForShownElement(const std::vector<std::string>& tokens, bool rawTokens) const;
    // `tokens` bound to the element selected now (see
    // `InspectorSectionEnvironment::bindEdit`); empty when the form may not
    // edit it.
    BoundClassEdit bindClassTokens(const std::vector<std::string>& tokens, bool rawTokens);
    void performPromotionAction(const EditPromotionAction& action);

    SelectionStore& selection_;
    InspectorEditing& editing_;
    InspectorSectionFactories factories_;
    InspectorPanelModel model_;
    InspectorPanelPresentation shown_;

    Gtk::Stack stack_;
    Gtk::Box emptyState_;
    Gtk::Label emptyLabel_;
    Gtk::Overlay formLayers_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box form_;
    Gtk::Box loadingShield_;
    // One slot per place in the stack, so sections keep their order however
    // they come and go.
    Gtk::Box scopeSlot_, headerSlot_, promotionSlot_, iconSlot_, imageSlot_, noticeSlot_, classSlot_;

    SelectionScopeBar* scopeBar_ = nullptr;
    InspectorHeader* header_ = nullptr;
    EditPromotionSection* promotionSection_ = nullptr;
    Gtk::Widget* iconSection_ = nullptr;
    std::optional<IconEditTarget> iconSectionTarget_;
    Gtk::Widget* imageSection_ = nullptr;
    std::optional<ImageEditTarget> imageSectionTarget_;
    std::optional<std::string> imageSectionProjectDir_;
    Gtk::Widget* classNotice_ = nullptr;
    std::optional<EditorCapabilityMessage> classNoticeMessage_;
    std::size_t builtClassSections_ = 0;
    std::array<InspectorClassSection*, kAllInspectorClassSectionKinds.size()> classSections_ {};
    std::optional<InspectorSectionContext> sectionContext_;
    // The sections are seeded again at the next refresh, whether or not their
    // context changed: an edit was made that the element did not take.
    bool reseedClassSections_ = false;

    // Disconnected in the destructor: no store signal or idle callback
    // reaches a destroyed panel.
    sigc::connection selectionConnection_;
    sigc::connection inspectorConnection_;
    sigc::connection pendingRefresh_;
    sigc::connection pendingSectionBuild_;
    sigc::connection pendingDim_;
    std::unique_ptr<OwnFocusScrolling> ownFocusScrolling_;
};

} // namespace plivar
