#pragma once
// One inspector column in a scrolling window, dark theme: the section tests
// add their sections to it and read every class list a section asks to write
// from `edits`.

#include "Fakes/FakeInspectorEditing.hpp"
#include "Plivar/Services/MainWindowPresentation.hpp"
#include "Plivar/Views/Inspector/InspectorClassSection.hpp"
#include "Plivar/Views/ViewTestSupport.hpp"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>
#include <vector>

namespace plivar {

class InspectorColumnGuiTest : public testing::Test {
protected:
    // A `width` × `height` window around the column. With `trailing`, the
    // column keeps the inspector's width at the window's trailing edge, so
    // popovers have room on its leading side.
    void openColumn(int width, int height, bool trailing)
    {
        ASSERT_TRUE(view_test::initDarkGtk()) << "no display; run under scripts/with-xvfb";
        window = std::make_unique<Gtk::Window>();
        window->set_default_size(width, height);
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
        column->set_margin_top(12);
        if (trailing) {
            column->set_size_request(MainWindowPresentation::inspectorWidth, -1);
            column->set_halign(Gtk::Align::END);
        }
        scroller->set_child(*column);
        window->set_child(*scroller);
    }

    void TearDown() override
    {
        if (window)
            window->destroy();
    }

    InspectorSectionEnvironment environment()
    {
        return { [this](const std::vector<std::string>& list) { edits.push_back(list); }, editing };
    }

    // A section made with the column's environment and `extra` constructor
    // arguments, appended to the column.
    template <class Section, class... Extra>
    Section& addSection(Extra&... extra)
    {
        auto* section = Gtk::make_managed<Section>(environment(), extra...);
        column->append(*section);
        return *section;
    }

    std::unique_ptr<Gtk::Window> window;
    Gtk::Box* column = nullptr;
    FakeInspectorEditing editing;
    std::vector<std::vector<std::string>> edits;
};

} // namespace plivar
