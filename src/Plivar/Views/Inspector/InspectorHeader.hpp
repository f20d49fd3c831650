#pragma once
// The "Selection" section at the top of the inspector: four read-only rows,
// Element, Scope, Tag and Source, each a 72 px title and a one-line value at
// the trailing edge whose tooltip is the whole value (a path cut in the
// middle can still be read). Tag and Source are set in monospace captions.
// Values come from `InspectorHeaderPresentation`; the header keeps no state.

#include "Plivar/Stores/Inspector/InspectorHeaderPresentation.hpp"
#include "Plivar/Views/Inspector/InspectorSection.hpp"

#include <gtkmm/label.h>

namespace plivar {

class InspectorHeader : public InspectorSection {
public:
    explicit InspectorHeader(const InspectorHeaderPresentation& presentation);

    void update(const InspectorHeaderPresentation& presentation);

    Gtk::Label& elementValue() { return *elementValue_; }
    Gtk::Label& scopeValue() { return *scopeValue_; }
    Gtk::Label& tagValue() { return *tagValue_; }
    Gtk::Label& sourceValue() { return *sourceValue_; }

private:
    Gtk::Label* addRow(const char* title, const char* identifier);

    Gtk::Label* elementValue_ = nullptr;
    Gtk::Label* scopeValue_ = nullptr;
    Gtk::Label* tagValue_ = nullptr;
    Gtk::Label* sourceValue_ = nullptr;
};

} // namespace plivar
