#include "Plivar/Views/Inspector/InspectorPanel.hpp"

#include "Plivar/Stores/Inspector/SectionClassTokens.hpp"
#include "Plivar/Stores/SelectionStore.hpp"
#include "Plivar/Views/EditorCapabilityNotice.hpp"
#include "Plivar/Views/Inspector/EditPromotionSection.hpp"
#include "Plivar/Views/Inspector/InspectorHeader.hpp"
#include "Plivar/Views/Inspector/SelectionScopeBar.hpp"
#include "Plivar/Views/PanelWheelScrolling.hpp"

#include <glibmm/main.h>

#include <utility>
#include <variant>

namespace plivar {

namespace {

void clearSlot(Gtk::Box& slot)
{
    while (Gtk::Widget* child = slot.get_first_child())
        slot.remove(*child);
}

} // namespace

InspectorPanel::InspectorPanel(SelectionStore& selection, InspectorEditing& editing, InspectorSectionFactories factories)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0)
    , selection_(selection)
    , editing_(editing)
    , factories_(std::move(factories))
    , model_(selection)
    , emptyState_(Gtk::Orientation::VERTICAL, 0)
    , form_(Gtk::Orientation::VERTICAL, 0)
{
    set_hexpand(true);
    set_vexpand(true);

    emptyLabel_.set_text(InspectorPanelPresentation::kEmptyText);
    emptyLabel_.add_css_class("dim-label");
    emptyLabel_.set_wrap(true);
    emptyLabel_.set_justify(Gtk::Justification::CENTER);
    emptyState_.set_name(InspectorPanelPresentation::kEmptyIdentifier);
    emptyState_.set_hexpand(true);
    emptyState_.set_vexpand(true);
    emptyState_.set_valign(Gtk::Align::CENTER);
    emptyState_.set_halign(Gtk::Align::CENTER);
    emptyState_.append(emptyLabel_);

    form_.set_name(InspectorPanelPresentation::kPanelIdentifier);
    form_.add_css_class("plivar-inspector-form");
    for (Gtk::Box* slot : { &scopeSlot_, &headerSlot_, &promotionSlot_, &iconSlot_, &imageSlot_, &noticeSlot_, &classSlot_ }) {
        slot->set_orientation(Gtk::Orientation::VERTICAL);
        form_.append(*slot);
    }
    noticeSlot_.add_css_class("plivar-inspector-notice-slot");
    // Scrolls vertically without scroll bars; never sideways.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    scroller_.set_child(form_);
    scroller_.set_vexpand(true);
    ownFocusScrolling_ = std::make_unique<OwnFocusScrolling>(scroller_, form_);
    routeWheelToPanel(scroller_);
    // Dims the form while a load lasts (see `setFormEnabled`).
    loadingShield_.add_css_class("plivar-inspector-loading-shield");
    loadingShield_.set_visible(false);
    formLayers_.set_child(scroller_);
    formLayers_.add_overlay(loadingShield_);

    stack_.add(emptyState_, "empty");
    stack_.add(formLayers_, "form");
    stack_.set_vexpand(true);
    append(stack_);

    classSlot_.set_visible(false);
    // Building the class sections takes a second or more on a busy machine;
    // built and mapped once ahead, the first selection only fills them in.
    // One section per pass: the project opening as the window appears
    // resumes on this loop and is not kept waiting for all of them.
    signal_map().connect([this] {
        if (builtClassSections_ == classSections_.size() || pendingSectionBuild_.connected())
            return;
        pendingSectionBuild_ = Glib::signal_idle().connect([this] {
            if (buildNextClassSection())
                return true;
            mapClassSectionsOnce();
            return false;
        }, Glib::PRIORITY_LOW);
    });

    selectionConnection_ = selection_.changed.connect(sigc::mem_fun(*this, &InspectorPanel::scheduleRefresh));
    inspectorConnection_
        = selection_.inspectorStore().changed.connect(sigc::mem_fun(*this, &InspectorPanel::scheduleRefresh));
    refreshNow();
}

InspectorPanel::~InspectorPanel()
{
    selectionConnection_.disconnect();
    inspectorConnection_.disconnect();
    pendingRefresh_.disconnect();
    pendingSectionBuild_.disconnect();
    pendingDim_.disconnect();
}

void InspectorPanel::setSelectedNode(std::optional<DomTreeNode> node)
{
    if (node == model_.selectedNode())
        return;
    model_.setSelectedNode(std::move(node));
    scheduleRefresh();
}

void InspectorPanel::setDesignSystemManifest(std::optional<DesignSystemManifest> manifest)
{
    model_.setDesignSystemManifest(std::move(manifest));
    scheduleRefresh();
}

void InspectorPanel::setProjectDir(std::optional<std::string> projectDir)
{
    if (projectDir == model_.projectDir())
        return;
    model_.setProjectDir(std::move(projectDir));
    scheduleRefresh();
}

void InspectorPanel::scheduleRefresh()
{
    if (pendingRefresh_.connected())
        return;
    // Ahead of GTK's layout and drawing (GDK_PRIORITY_REDRAW): at the default
    // idle priority a frame due meanwhile would draw the old state first, and
    // the new one would wait a whole frame more.
    pendingRefresh_ = Glib::signal_idle().connect([this] {
        refreshNow();
        return false;
    }, Glib::PRIORITY_HIGH_IDLE);
}

void InspectorPanel::refreshNow()
{
    pendingRefresh_.disconnect();
    render(model_.refresh());
    if (std::exchange(reseedClassSections_, false) && sectionContext_)
        seedClassSections();
}

void InspectorPanel::render(const InspectorPanelPresentation& presentation)
{
    // The project folder is the one input the presentation does not carry.
    const bool formUpToDate = header_ && model_.projectDir() == imageSectionProjectDir_;
    if (formUpToDate && presentation == shown_)
        return;
    // A control chosen for the wheel was chosen for the element it showed.
    if (!presentation.element || !shown_.element || presentation.element->domId != shown_.element->domId)
        endWheelChoice(scroller_);
    // A selection that starts loading only dims the element already shown.
    auto sameButLoading = presentation;
    sameButLoading.formDisabled = shown_.formDisabled;
    if (formUpToDate && sameButLoading == shown_) {
        shown_ = presentation;
        setFormEnabled(!presentation.formDisabled);
        rendered.emit(shown_);
        return;
    }
    shown_ = presentation;
    if (!presentation.showsForm()) {
        clearForm();
        setFormEnabled(true);
        stack_.set_visible_child(emptyState_);
        rendered.emit(shown_);
        return;
    }
    stack_.set_visible_child(formLayers_);
    setFormEnabled(!presentation.formDisabled);

    renderScopeBar(presentation);
    if (!header_) {
        header_ = Gtk::make_managed<InspectorHeader>(*presentation.header);
        headerSlot_.append(*header_);
    } else {
        header_->update(*presentation.header);
    }
    renderPromotion(presentation);
    renderAssets(presentation);
    renderClassNotice(presentation);
    renderClassSections(presentation);
    rendered.emit(shown_);
}

void InspectorPanel::setFormEnabled(bool enabled)
{
    // The form keeps taking the pointer: a click that opens a menu as the
    // element is being selected is the user's, and edits wait for the
    // answers (`classNameForShownElement`). Once dimmed, the shield takes
    // the clicks.
    if (enabled) {
        pendingDim_.disconnect();
        loadingShield_.set_visible(false);
        return;
    }
    if (loadingShield_.get_visible() || pendingDim_.connected())
        return;
    pendingDim_ = Glib::signal_timeout().connect([this] {
        loadingShield_.set_visible(true);
        return false;
    }, loadingDimDelayMs);
}

void InspectorPanel::renderScopeBar(const InspectorPanelPresentation& presentation)
{
    if (!presentation.showsScopeBar || !presentation.templateContext) {
        clearSlot(scopeSlot_);
        scopeBar_ = nullptr;
        return;
    }
    if (!scopeBar_) {
        scopeBar_ = Gtk::make_managed<SelectionScopeBar>(*presentation.templateContext, model_.selectedNode(),
            presentation.activeEditScope, presentation.canEditDefinition, presentation.definitionScopeNote,
            [this](DurableEditScope scope) { selection_.setEditScope(scope); });
        scopeSlot_.append(*scopeBar_);
    } else {
        scopeBar_->update(presentation.activeEditScope, presentation.canEditDefinition,
            presentation.definitionScopeNote);
    }
    scopeSlot_.set_sensitive(!presentation.definitionPending);
}

void InspectorPanel::renderPromotion(const InspectorPanelPresentation& presentation)
{
    if (!presentation.promotion) {
        clearSlot(promotionSlot_);
        promotionSection_ = nullptr;
        return;
    }
    if (!promotionSection_) {
        promotionSection_ = Gtk::make_managed<EditPromotionSection>(*presentation.promotion,
            [this](const EditPromotionAction& action) { performPromotionAction(action); });
        promotionSlot_.append(*promotionSection_);
    } else {
        promotionSection_->setContext(*presentation.promotion);
    }
    promotionSlot_.set_sensitive(!presentation.definitionPending);
}

void InspectorPanel::renderAssets(const InspectorPanelPresentation& presentation)
{
    if (presentation.iconTarget != iconSectionTarget_) {
        clearSlot(iconSlot_);
        iconSection_ = nullptr;
        iconSectionTarget_ = presentation.iconTarget;
        if (presentation.iconTarget && factories_.makeIconSection) {
            iconSection_ = factories_.makeIconSection(*presentation.iconTarget, editing_);
            if (iconSection_)
                iconSlot_.append(*iconSection_);
        }
    }
    // A section the element tree foretells stands in its place, inert, until
    // the answer replaces it.
    iconSlot_.set_sensitive(!presentation.iconTargetPending);
    imageSlot_.set_sensitive(!presentation.imageTargetPending);
    if (presentation.imageTarget != imageSectionTarget_ || model_.projectDir() != imageSectionProjectDir_) {
        clearSlot(imageSlot_);
        imageSection_ = nullptr;
        imageSectionTarget_ = presentation.imageTarget;
        imageSectionProjectDir_ = model_.projectDir();
        if (presentation.imageTarget && factories_.makeImageSection) {
            imageSection_ = factories_.makeImageSection(*presentation.imageTarget, model_.projectDir(), editing_);
            if (imageSection_)
                imageSlot_.append(*imageSection_);
        }
    }
}

void InspectorPanel::renderClassNotice(const InspectorPanelPresentation& presentation)
{
    if (presentation.classNotice == classNoticeMessage_)
        return;
    clearSlot(noticeSlot_);
    classNotice_ = nullptr;
    classNoticeMessage_ = presentation.classNotice;
    noticeSlot_.set_visible(presentation.classNotice.has_value());
    if (presentation.classNotice) {
        classNotice_ = Gtk::make_managed<EditorCapabilityNotice>(*presentation.classNotice);
        noticeSlot_.append(*classNotice_);
    }
}

void InspectorPanel::renderClassSections(const InspectorPanelPresentation& presentation)
{
    if (!presentation.classSections) {
        classSlot_.set_visible(false);
        sectionContext_.reset();
        return;
    }
    buildClassSections();
    classSlot_.set_visible(true);
    classSlot_.set_sensitive(!presentation.classSectionsReadOnly);
    if (presentation.classSections == sectionContext_)
        return;
    sectionContext_ = presentation.classSections;
    seedClassSections();
}

void InspectorPanel::seedClassSections()
{
    for (std::size_t i = 0; i < classSections_.size(); ++i) {
        InspectorClassSection* section = classSections_[i];
        if (!section)
            continue;
        section->update(*sectionContext_);
        const std::string_view key = classSectionFieldKey(kAllInspectorClassSectionKinds[i]);
        section->setNote(key.empty() ? std::string() : variantSourcesNote(sectionContext_->classes, key));
    }
}

void InspectorPanel::buildClassSections()
{
    pendingSectionBuild_.disconnect();
    while (buildNextClassSection()) {
    }
}

bool InspectorPanel::buildNextClassSection()
{
    if (builtClassSections_ == classSections_.size() || !factories_.makeClassSection)
        return false;
    const InspectorClassSectionKind kind = kAllInspectorClassSectionKinds[builtClassSections_];
    // The raw-classes section lists and edits the tokens as written; the
    // others edit them with the variants of the classes in effect set aside.
    const bool writesRawTokens = kind == InspectorClassSectionKind::rawClasses;
    InspectorSectionEnvironment environment {
        [this, writesRawTokens](const std::vector<std::string>& tokens) { applyClassTokens(tokens, writesRawTokens); },
        editing_,
        [this, writesRawTokens](const std::vector<std::string>& tokens) {
            return bindClassTokens(tokens, writesRawTokens);
        },
    };
    InspectorClassSection* section = factories_.makeClassSection(kind, std::move(environment));
    classSections_[static_cast<std::size_t>(kind)] = section;
    if (section)
        classSlot_.append(*section);
    return ++builtClassSections_ < classSections_.size();
}

void InspectorPanel::mapClassSectionsOnce()
{
    // The first map of a few hundred widgets (realizing each and creating
    // its style context) was most of the first selection's rendering, 100 ms
    // and more on a busy machine. Shown and hidden again within this one
    // callback, the sections are mapped without a frame being drawn in
    // between, so the empty state is all that is ever on screen; they stay
    // realized.
    if (!get_mapped() || stack_.get_visible_child() != &emptyState_)
        return;
    classSlot_.set_visible(true);
    stack_.set_visible_child(formLayers_);
    stack_.set_visible_child(emptyState_);
    classSlot_.set_visible(false);
}

void InspectorPanel::clearForm()
{
    for (Gtk::Box* slot : { &scopeSlot_, &headerSlot_, &promotionSlot_, &iconSlot_, &imageSlot_, &noticeSlot_ })
        clearSlot(*slot);
    classSlot_.set_visible(false);
    scopeBar_ = nullptr;
    header_ = nullptr;
    promotionSection_ = nullptr;
    iconSection_ = nullptr;
    iconSectionTarget_.reset();
    imageSection_ = nullptr;
    imageSectionTarget_.reset();
    imageSectionProjectDir_.reset();
    classNotice_ = nullptr;
    classNoticeMessage_.reset();
    noticeSlot_.set_visible(false);
    sectionContext_.reset();
}

std::optional<std::string> InspectorPanel::classNameForShownElement(const std::vector<std::string>& tokens,
                                                                    bool rawTokens) const
{
    // Edits are written against the list on screen; the form is insensitive
    // while that list belongs to another element. A value applied late (a
    // field left as another element is being selected, a class check that
    // answers after the click) must not land on the element selected since.
    if (!sectionContext_ || shown_.formDisabled || shown_.classSectionsReadOnly
        || !sectionContext_->element || selection_.selectedDomId() != sectionContext_->element->domId)
        return std::nullopt;
    return rawTokens ? InspectorPanelModel::classNameToApply(sectionContext_->classes.raw, tokens)
                     : InspectorPanelModel::sectionClassNameToApply(*sectionContext_, tokens);
}

void InspectorPanel::applyClassTokens(const std::vector<std::string>& tokens, bool rawTokens)
{
    const auto className = classNameForShownElement(tokens, rawTokens);
    if (!className)
        return;
    const auto shownClassName = [this] {
        const auto& element = selection_.selectedElement();
        return element ? element->className : std::nullopt;
    };
    const auto before = shownClassName();
    editing_.applyInspectorEdit(*className);
    // An edit the element does not take leaves its classes as they were (an
    // instance's own class keeps its value at Definition scope, a class the
    // component renders stays), and nothing the sections show changes with
    // it: the control that made it is seeded again with the value in effect
    // rather than left showing the one picked.
    if (shownClassName() == before) {
        reseedClassSections_ = true;
        scheduleRefresh();
    }
}

BoundClassEdit InspectorPanel::bindClassTokens(const std::vector<std::string>& tokens, bool rawTokens)
{
    const auto className = classNameForShownElement(tokens, rawTokens);
    const auto subject = className ? selection_.classEditSubject() : std::nullopt;
    if (!subject || !className)
        return {};
    return [this, tokens, rawTokens, subject = *subject, className = *className](
               const std::optional<std::string>& refusal) {
        if (refusal) {
            editing_.reportInspectorEditNotApplied(subject, *refusal);
            return;
        }
        // Still selected, the list is applied as any other edit, over the
        // classes shown now; left for another element, the class string
        // made for the element it was typed for goes to that element.
        if (selection_.selectedDomId() == subject.domId && selection_.selectedOid() == subject.oid)
            applyClassTokens(tokens, rawTokens);
        else
            editing_.applyInspectorEdit(subject, className);
    };
}

void InspectorPanel::performPromotionAction(const EditPromotionAction& action)
{
    if (std::holds_alternative<EditPromotionAction::SwitchToDefinition>(action.value))
        selection_.setEditScope(DurableEditScope::definition);
    else if (const auto* reveal = std::get_if<EditPromotionAction::RevealDesignToken>(&action.value))
        editing_.revealDesignToken(reveal->tokenId);
}

} // namespace plivar
